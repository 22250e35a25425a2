// Which colour mode the environment picks, and the colours each mode sends.
#include "terminal/colour_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "terminal/terminfo_colours.h"
#include "support/virtual_terminal.h"
#include "terminal/renderer.h"

namespace quindora {
namespace {

// Checks how environment settings become a colour mode, when a terminal is worth asking for its
// colours, and which parameters each mode sends. The table tests hand their settings in as
// arguments, so the shell that runs them has no influence; a separate test sets the real variable
// to cover the path through the process environment. The remaining tests look up terminfo entries
// and compare palette entries with the PC colours. In the tables a null pointer stands for a
// variable that is not set, as distinct from an empty one.
struct ModeCase {
  const char* forced;
  const char* colorterm;
  const char* term;
  ColourMode mode;
};

// A recognised forced value wins, then a colorterm of truecolor or 24bit, then a term ending in
// -256color; the other cases fall back to sixteen. Other colorterm values, such as "yes" or an
// empty string, leave the decision to term.
TEST(ColourMode, TheEnvironmentPicksTheMode) {
  const ModeCase cases[] = {
      {nullptr, "truecolor", "xterm", ColourMode::kTrueColour},
      {nullptr, "24bit", nullptr, ColourMode::kTrueColour},
      {nullptr, nullptr, "xterm-256color", ColourMode::kPalette256},
      {nullptr, "", "tmux-256color", ColourMode::kPalette256},
      {nullptr, "yes", "screen-256color", ColourMode::kPalette256},
      {nullptr, nullptr, "xterm", ColourMode::kSixteen},
      {nullptr, nullptr, "linux", ColourMode::kSixteen},
      {nullptr, nullptr, nullptr, ColourMode::kSixteen},
      {nullptr, nullptr, "xterm-256colors-but-not", ColourMode::kSixteen},
      {"16", "truecolor", "xterm-256color", ColourMode::kSixteen},
      {"256", "truecolor", "xterm", ColourMode::kPalette256},
      {"24bit", nullptr, "vt100", ColourMode::kTrueColour},
      {"lots", nullptr, "xterm-256color", ColourMode::kPalette256},  // unknown: not forced
  };
  for (const ModeCase& c : cases)
    EXPECT_EQ(colour_mode_for(c.forced, c.colorterm, c.term), c.mode)
        << (c.forced ? c.forced : "-") << " " << (c.colorterm ? c.colorterm : "-") << " "
        << (c.term ? c.term : "-");
}

// Terminals that name themselves in variables of their own get their colours whatever
// TERM says; GNU screen, which passes on no more than its TERM says, keeps to that.
TEST(ColourMode, TerminalsThatNameThemselvesGetTheirColours) {
  struct EnvironmentCase {
    const char* name;
    ColourEnvironment env;
    ColourMode mode;
    bool ask;  // with a terminfo entry of 8 colours
  };
  // Builds an environment with just term and the fields the case sets; the rest keep their
  // defaults. The setters store string literals, which outlive the returned copy.
  const auto with = [](const char* term, auto set) {
    ColourEnvironment env;
    env.term = term;
    set(env);
    return env;
  };
  // An empty xterm_version counts as not set. The VTE number matters as well as its presence: 7006
  // gets true colour, 3405 only the 256-entry palette.
  const EnvironmentCase cases[] = {
      {"xterm", with("xterm", [](auto& e) { e.xterm_version = "XTerm(379)"; }),
       ColourMode::kPalette256, true},
      {"xterm_empty", with("xterm", [](auto& e) { e.xterm_version = ""; }), ColourMode::kSixteen,
       true},
      {"vte_new", with("xterm", [](auto& e) { e.vte_version = "7006"; }), ColourMode::kTrueColour,
       true},
      {"vte_old", with("xterm", [](auto& e) { e.vte_version = "3405"; }), ColourMode::kPalette256,
       true},
      {"kitty", with("xterm-kitty", [](auto& e) { e.kitty_window_id = "1"; }),
       ColourMode::kTrueColour, true},
      {"windows_terminal", with("xterm", [](auto& e) { e.wt_session = "0b5c"; }),
       ColourMode::kTrueColour, true},
      {"iterm", with("xterm", [](auto& e) { e.term_program = "iTerm.app"; }),
       ColourMode::kTrueColour, true},
      {"apple_terminal", with("xterm", [](auto& e) { e.term_program = "Apple_Terminal"; }),
       ColourMode::kPalette256, true},
      {"unknown_program", with("xterm", [](auto& e) { e.term_program = "sometty"; }),
       ColourMode::kSixteen, true},
      {"vte_on_256color", with("xterm-256color", [](auto& e) { e.vte_version = "7006"; }),
       ColourMode::kTrueColour, false},
      {"forced_over_xterm",
       with("xterm",
            [](auto& e) {
              e.xterm_version = "XTerm(379)";
              e.forced = "16";
            }),
       ColourMode::kSixteen, false},
      {"screen_in_xterm",
       with("screen",
            [](auto& e) {
              e.xterm_version = "XTerm(379)";
              e.colorterm = "truecolor";
              // The session variable together with a screen term outweighs both the XTerm version
              // and truecolor, so plain "screen" stays at sixteen colours.
              e.screen_session = "1234.pts-0.host";
            }),
       ColourMode::kSixteen, false},
      {"screen_256color",
       with("screen-256color",
            [](auto& e) {
              e.vte_version = "7006";
              e.colorterm = "truecolor";
              e.screen_session = "1234.pts-0.host";
            }),
       ColourMode::kPalette256, false},
      {"screen_forced",
       with("screen",
            [](auto& e) {
              e.forced = "24bit";
              // Forcing still works inside screen: 24bit gives true colour although term alone
              // would give sixteen.
              e.screen_session = "1234.pts-0.host";
            }),
       ColourMode::kTrueColour, false},
      {"sty_without_screen_term",  // a terminal started from inside screen
       with("xterm",
            [](auto& e) {
              e.xterm_version = "XTerm(379)";
              e.screen_session = "1234.pts-0.host";
            }),
       ColourMode::kPalette256, true},
  };
  // The count is fixed at 8, so the answer turns on the environment alone. Being recognised does
  // not rule out asking: vte_new expects true colour and a question, whereas forced_over_xterm
  // expects none.
  for (const EnvironmentCase& c : cases) {
    EXPECT_EQ(colour_mode_for(c.env), c.mode) << c.name;
    EXPECT_EQ(colours_worth_asking(c.env, 8), c.ask) << c.name;
  }
}

// Only a terminal whose own description says 8 or 16 colours, with nothing in the
// environment that forces or announces more, is asked for its colours.
TEST(ColourMode, TheTerminalIsAskedOnlyWhereTerminfoSaysEightOrSixteen) {
  struct AskCase {
    const char* forced;
    const char* colorterm;
    const char* term;
    int terminfo_colours;
    bool ask;
  };
  // Counts of -1, 2 and 256 all rule the question out. The linux row differs from the first only
  // in its name, so 8 colours are not sufficient by themselves.
  const AskCase cases[] = {
      {nullptr, nullptr, "xterm", 8, true},
      {nullptr, "", "rxvt", 16, true},
      {"lots", nullptr, "xterm", 8, true},  // unknown: not forced
      {nullptr, nullptr, "xterm-256color", 256, false},
      {nullptr, nullptr, "vt100", -1, false},
      {nullptr, nullptr, "xterm-mono", 2, false},
      {nullptr, nullptr, "linux", 8, false},
      {nullptr, "truecolor", "xterm", 8, false},
      {"16", nullptr, "xterm", 8, false},
      {"256", nullptr, "xterm", 8, false},
  };
  for (const AskCase& c : cases)
    EXPECT_EQ(colours_worth_asking(c.forced, c.colorterm, c.term, c.terminfo_colours), c.ask)
        << (c.forced ? c.forced : "-") << " " << (c.colorterm ? c.colorterm : "-") << " " << c.term
        << " " << c.terminfo_colours;
}

// The numbers of Debian's own entries (ncurses-base and ncurses-term).
TEST(ColourMode, TerminfoColoursOfRealEntries) {
  EXPECT_EQ(terminfo_colours("xterm"), 8);
  EXPECT_EQ(terminfo_colours("xterm-256color"), 256);
  // The result -1 covers an entry without a colour count as well as a name that has no entry, so a
  // caller cannot tell the two apart.
  EXPECT_EQ(terminfo_colours("vt100"), -1);
  EXPECT_EQ(terminfo_colours("no-such-terminal"), -1);
  EXPECT_EQ(terminfo_colours(""), -1);
}

TEST(ColourMode, ReadFromTheProcessEnvironment) {
  // The last argument makes setenv overwrite; without it the second call below would leave "256"
  // in place.
  setenv(kColourModeVariable, "256", 1);
  EXPECT_EQ(colour_mode_from_environment(), ColourMode::kPalette256);
  setenv(kColourModeVariable, "24bit", 1);
  EXPECT_EQ(colour_mode_from_environment(), ColourMode::kTrueColour);
  // Removed so that the forced mode does not leak into tests that run later in the same process.
  unsetenv(kColourModeVariable);
}

// Each PC colour has a palette entry within 24 of it in every channel; brown is 130,
// #af5f00, nothing like the olive of SGR 33.
TEST(ColourMode, NearestPaletteEntriesAreCloseToThePcColours) {
  // Channel levels of the 6 by 6 by 6 colour cube, entries 16 to 231. The steps are uneven: 95
  // first, then 40 each.
  const int cube[] = {0, 95, 135, 175, 215, 255};
  for (uint32_t rgb : kPcColourValues) {
    const int n = nearest_palette_entry(rgb);
    // Has to stop the test, since a smaller n would give negative indexes into the cube below.
    ASSERT_GE(n, 16) << "the 16 base colours are the user's palette";
    int r, g, b;
    // Entries 232 to 255 are a grey ramp from 8 to 238 in steps of 10.
    if (n >= 232) {
      r = g = b = 8 + 10 * (n - 232);
    } else {
      // The offset from 16 is a three-digit number in base 6, red first. Entry 130 gives 114,
      // digits 3, 1, 0, hence 175, 95, 0.
      r = cube[(n - 16) / 36];
      g = cube[(n - 16) / 6 % 6];
      b = cube[(n - 16) % 6];
    }
    EXPECT_LE(std::abs(r - static_cast<int>(rgb >> 16)), 24) << std::hex << rgb;
    EXPECT_LE(std::abs(g - static_cast<int>((rgb >> 8) & 0xFF)), 24) << std::hex << rgb;
    EXPECT_LE(std::abs(b - static_cast<int>(rgb & 0xFF)), 24) << std::hex << rgb;
  }
  EXPECT_EQ(nearest_palette_entry(kPcColourValues[kBrown]), 130);
}

TEST(ColourMode, ParametersOfEachMode) {
  // Sixteen-colour codes start at 30 for the foreground, 40 for the background and 90 for bright
  // foregrounds, so yellow is brown's 33 plus 60. Palette entry 34 is cube offset 18, digits 0, 3,
  // 0, a pure green of 175. The expected texts are bare parameters, without the escape prefix or
  // the final letter.
  const struct {
    ColourMode mode;
    int colour;
    bool fore;
    const char* want;
  } cases[] = {
      {ColourMode::kSixteen, kBrown, true, "33"},
      {ColourMode::kSixteen, kYellow, true, "93"},
      {ColourMode::kSixteen, kBlue, false, "44"},
      {ColourMode::kPalette256, kBrown, true, "38;5;130"},
      {ColourMode::kPalette256, kGreen, false, "48;5;34"},
      {ColourMode::kTrueColour, kBrown, true, "38;2;170;85;0"},
      {ColourMode::kTrueColour, kLightBlue, false, "48;2;85;85;255"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, because the function appends and earlier parameters would
    // otherwise stay in front.
    std::string out;
    append_colour_parameters(out, c.mode, c.colour, c.fore);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace quindora
