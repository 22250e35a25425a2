/*
 * Picks one of three colour modes from environment strings and turns a PC colour number into SGR
 * parameters for that mode. A choice first looks for a forced mode, then for GNU screen, and only
 * then takes the best of what COLORTERM, TERM and the terminal's own variables claim. The test for
 * whether to query the terminal reuses the same helpers, so both agree on what counts as forced or
 * announced. The 256-colour entries are worked out at compile time from the PC's colour values;
 * nothing here keeps changing state.
 */
#include "terminal/colour_mode.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace quindora {

namespace {

// ANSI orders red, green and blue the other way round from the PC.
int ansi_order(int colour) {
  // Swaps bits 0 and 2 and leaves green alone: PC blue 1 becomes 4, and brown 6 (red and green)
  // becomes 3.
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

constexpr int channel(uint32_t rgb, int shift) {
  return static_cast<int>((rgb >> shift) & 0xFF);
}

// The value of palette entry `n` (16-255) in xterm's table.
constexpr uint32_t palette_value(int n) {
  if (n >= 232) {
    // The grey ramp runs from 8 at entry 232 to 238 at entry 255, in steps of 10.
    const auto grey = static_cast<uint32_t>(8 + 10 * (n - 232));
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::array<uint32_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  // The cube index is red * 36 + green * 6 + blue, each a level 0-5. Entry 130 gives 114, so
  // levels 3, 1, 0 and the value 0xAF5F00.
  const int i = n - 16;
  return kLevels[static_cast<size_t>(i / 36)] << 16 | kLevels[static_cast<size_t>(i / 6 % 6)] << 8 |
         kLevels[static_cast<size_t>(i % 6)];
}

constexpr int distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) {
    const int d = channel(a, shift) - channel(b, shift);
    sum += d * d;
  }
  return sum;
}

// The size test must come first: a shorter `s` would wrap the subtraction, and substr() would
// throw.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

constexpr int nearest_entry(uint32_t rgb) {
  int best = 16;
  // The strict comparison keeps the lowest entry on a tie. Brown 0xAA5500 lands on 130, at
  // distance 25 + 100 + 0 = 125.
  for (int n = 17; n < 256; ++n)
    if (distance(palette_value(n), rgb) < distance(palette_value(best), rgb)) best = n;
  return best;
}

constexpr std::array<int, 16> palette_entries() {
  std::array<int, 16> entries{};
  for (size_t c = 0; c < entries.size(); ++c) entries[c] = nearest_entry(kPcColourValues[c]);
  return entries;
}

// The entries the 256-colour mode sends for the PC's colours.
constexpr std::array<int, 16> kPaletteEntries = palette_entries();

}  // namespace

namespace {

std::string_view value_of(const char* v) {
  return v != nullptr ? v : "";
}

// An unset, empty or unknown value forces nothing, so detection goes on as usual.
std::optional<ColourMode> forced_mode(const char* forced) {
  const std::string_view force = value_of(forced);
  if (force == "16") return ColourMode::kSixteen;
  if (force == "256") return ColourMode::kPalette256;
  if (force == "24bit") return ColourMode::kTrueColour;
  return std::nullopt;
}

// Relies on the enumerators being declared from fewest colours to most; reordering them would
// break every choice made here.
ColourMode better(ColourMode a, ColourMode b) {
  return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

// What COLORTERM and TERM say.
ColourMode announced_mode(const char* colorterm, const char* term) {
  const std::string_view announced = value_of(colorterm);
  if (announced == "truecolor" || announced == "24bit") return ColourMode::kTrueColour;
  const std::string_view name = value_of(term);
  if (ends_with(name, "-256color") || ends_with(name, "-256colour")) return ColourMode::kPalette256;
  return ColourMode::kSixteen;
}

// STY alone is not enough: a terminal window started from within a screen session inherits it, but
// sets a TERM of its own.
bool inside_screen(const ColourEnvironment& env) {
  return !value_of(env.screen_session).empty() && value_of(env.term).starts_with("screen");
}

// VTE_VERSION is the library's version as a number, 3600 for 0.36, the first with 24-bit.
ColourMode vte_mode(std::string_view version) {
  int number = 0;
  for (const char c : version) {
    // Checking the size before multiplying keeps `number` at 10000009 or less, so a long run of
    // digits cannot overflow.
    if (c < '0' || c > '9' || number > 1000000) return ColourMode::kPalette256;
    number = number * 10 + (c - '0');
  }
  return number >= 3600 ? ColourMode::kTrueColour : ColourMode::kPalette256;
}

// What the terminal that names itself in a variable of its own shows.
ColourMode named_terminal_mode(const ColourEnvironment& env) {
  if (!value_of(env.kitty_window_id).empty() || !value_of(env.wt_session).empty())
    return ColourMode::kTrueColour;
  // From here each clue can only raise the mode, so the order of the tests does not lower a VTE
  // terminal's 24-bit.
  ColourMode mode = ColourMode::kSixteen;
  if (!value_of(env.vte_version).empty()) mode = better(mode, vte_mode(value_of(env.vte_version)));
  if (!value_of(env.xterm_version).empty()) mode = better(mode, ColourMode::kPalette256);
  constexpr std::array<std::string_view, 5> kTrueColourPrograms = {"iTerm.app", "WezTerm", "vscode",
                                                                   "Hyper", "ghostty"};
  constexpr std::array<std::string_view, 2> kPalettePrograms = {"Apple_Terminal", "tmux"};
  const std::string_view program = value_of(env.term_program);
  if (std::ranges::find(kTrueColourPrograms, program) != kTrueColourPrograms.end())
    return ColourMode::kTrueColour;
  if (std::ranges::find(kPalettePrograms, program) != kPalettePrograms.end())
    mode = better(mode, ColourMode::kPalette256);
  return mode;
}

}  // namespace

// The pointers are getenv()'s own, not copies: use the result before anything changes the
// environment.
ColourEnvironment ColourEnvironment::of_process() {
  ColourEnvironment env;
  env.forced = std::getenv(kColourModeVariable);
  env.colorterm = std::getenv("COLORTERM");
  env.term = std::getenv("TERM");
  env.xterm_version = std::getenv("XTERM_VERSION");
  env.vte_version = std::getenv("VTE_VERSION");
  env.kitty_window_id = std::getenv("KITTY_WINDOW_ID");
  env.wt_session = std::getenv("WT_SESSION");
  env.term_program = std::getenv("TERM_PROGRAM");
  env.screen_session = std::getenv("STY");
  return env;
}

ColourMode colour_mode_for(const ColourEnvironment& env) {
  if (const auto forced = forced_mode(env.forced)) return *forced;
  // COLORTERM is passed as null because it may be inherited from the terminal outside screen,
  // which says nothing of what screen passes on.
  if (inside_screen(env))
    return announced_mode(nullptr, env.term) == ColourMode::kPalette256 ? ColourMode::kPalette256
                                                                        : ColourMode::kSixteen;
  return better(announced_mode(env.colorterm, env.term), named_terminal_mode(env));
}

// The other fields stay null, so the screen rule never applies here, even for a TERM of "screen".
ColourMode colour_mode_for(const char* forced, const char* colorterm, const char* term) {
  ColourEnvironment env;
  env.forced = forced;
  env.colorterm = colorterm;
  env.term = term;
  return colour_mode_for(env);
}

ColourMode colour_mode_from_environment() {
  return colour_mode_for(ColourEnvironment::of_process());
}

bool colours_worth_asking(const ColourEnvironment& env, int terminfo_colours) {
  if (forced_mode(env.forced) || inside_screen(env)) return false;
  // Only these two variables are consulted, so XTERM_VERSION alone does not prevent the question.
  if (announced_mode(env.colorterm, env.term) != ColourMode::kSixteen) return false;
  // The Linux console answers neither question and shows the first as text.
  if (value_of(env.term) == "linux") return false;
  return terminfo_colours == 8 || terminfo_colours == 16;
}

bool colours_worth_asking(const char* forced, const char* colorterm, const char* term,
                          int terminfo_colours) {
  ColourEnvironment env;
  env.forced = forced;
  env.colorterm = colorterm;
  env.term = term;
  return colours_worth_asking(env, terminfo_colours);
}

int nearest_palette_entry(uint32_t rgb) {
  return nearest_entry(rgb);
}

void append_colour_parameters(std::string& out, ColourMode mode, int colour, bool foreground) {
  // Keeps the index within both 16-entry tables: 16 wraps to 0.
  colour &= 15;
  switch (mode) {
    // Light red 12 gives 91 as foreground but 41 as background: backgrounds drop the brightness
    // bit.
    case ColourMode::kSixteen:
      // The light colours 8-15 as the bright ones, never as bold.
      append_number(out, (foreground ? ((colour & 8) ? 90 : 30) : 40) + ansi_order(colour & 7));
      return;
    case ColourMode::kPalette256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(out, kPaletteEntries[static_cast<size_t>(colour)]);
      return;
    case ColourMode::kTrueColour: {
      const uint32_t rgb = kPcColourValues[static_cast<size_t>(colour)];
      out += foreground ? "38;2;" : "48;2;";
      append_number(out, channel(rgb, 16));
      out += ';';
      append_number(out, channel(rgb, 8));
      out += ';';
      append_number(out, channel(rgb, 0));
      return;
    }
  }
}

}  // namespace quindora
