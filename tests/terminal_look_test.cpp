// The PC look as a user meets it on a terminal emulator: the PC's own colours in each
// colour mode, the underline cursor while the program runs and the terminal's own cursor
// afterwards, the shell's earlier lines kept in the scrollback, and a dumb terminal left
// without escape sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/files.h"
#include "support/named_case.h"
#include "support/pty_run.h"
#include "support/random_screen.h"
#include "support/virtual_terminal.h"
#include "terminal/colour_mode.h"

namespace quindora {
namespace {

using testing::PrintTo;

using testing::kAnsiOfPc;
using testing::kBlockCursor;
using testing::kDefaultColour;
using testing::kRgbColour;
using testing::kUnderlineCursor;
using testing::PtyRun;
using testing::random_screen;

const std::string kProbe = std::string(QUINDORA_TEST_PROGRAMS) + "/terminal_probe";

enum class Expect { kAnsi, kPalette, kRgb };

int expected_colour(Expect kind, int pc) {
  switch (kind) {
    case Expect::kAnsi:
      return kAnsiOfPc[static_cast<size_t>(pc)];
    case Expect::kPalette:
      return nearest_palette_entry(kPcColourValues[static_cast<size_t>(pc)]);
    case Expect::kRgb:
      return kRgbColour + static_cast<int>(kPcColourValues[static_cast<size_t>(pc)]);
  }
  return -2;
}

// Every cell's glyph and colours as `kind` shows them; light colours never through bold
// or blink.
::testing::AssertionResult shows_in_colours(const PtyRun& run, const Screen& s, Expect kind) {
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const Cell c = s.at(x, y);
      const auto got = run.cell(x, y);
      const bool plain = c.attr & kTerminalDefaultBit;
      const int fore = plain ? kDefaultColour : expected_colour(kind, c.attr & 15);
      const int back = plain ? kDefaultColour : expected_colour(kind, (c.attr >> 4) & 7);
      if (got.ch != cp437_to_unicode(c.ch) || got.fore != fore || got.back != back || got.bold ||
          got.blink)
        return ::testing::AssertionFailure()
               << "cell (" << x << "," << y << ") fore " << got.fore << " back " << got.back
               << " bold " << got.bold << ", wants fore " << fore << " back " << back;
    }
  return ::testing::AssertionSuccess();
}

struct ColourCase {
  const char* name;
  std::vector<std::string> env;
  Expect kind;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, EveryCellShowsThePcColourAsTheModeSendsIt) {
  PtyRun::Options options;
  options.env = GetParam().env;
  PtyRun run({kProbe, "paint", "21", "40", "12"}, options);
  const Screen s = random_screen(21);
  ASSERT_TRUE(run.wait_until([&] { return run.cursor_x() == 40 && run.cursor_y() == 12; }));
  // Waiting for a key, it asks the terminal, whose cells it printed on are painted again.
  ASSERT_TRUE(run.wait_for_raw_mode());
  ASSERT_TRUE(run.wait_until([&] { return run.output().find("\x1b[6n") != std::string::npos; }));
  run.settle();
  EXPECT_TRUE(shows_in_colours(run, s, GetParam().kind)) << run.terminal().dump();
  EXPECT_EQ(run.cursor_x(), 40);
  EXPECT_EQ(run.cursor_y(), 12);
  run.send("k");
  EXPECT_EQ(run.wait_exit().shell_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(
        ColourCase{"truecolor", {"QUINDORA_COLOURS", "COLORTERM=truecolor"}, Expect::kRgb},
        ColourCase{"24bit", {"QUINDORA_COLOURS", "COLORTERM=24bit", "TERM=xterm"}, Expect::kRgb},
        ColourCase{"xterm_256color", {"QUINDORA_COLOURS", "COLORTERM"}, Expect::kPalette},
        ColourCase{"screen_256color",
                   {"QUINDORA_COLOURS", "COLORTERM", "TERM=screen-256color"},
                   Expect::kPalette},
        ColourCase{"xterm", {"QUINDORA_COLOURS", "COLORTERM", "TERM=xterm"}, Expect::kAnsi},
        ColourCase{"forced_16", {"QUINDORA_COLOURS=16", "COLORTERM=truecolor"}, Expect::kAnsi},
        ColourCase{"forced_256", {"QUINDORA_COLOURS=256", "TERM=xterm"}, Expect::kPalette},
        ColourCase{"forced_24bit", {"QUINDORA_COLOURS=24bit", "TERM=xterm"}, Expect::kRgb}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(TerminalLook, CursorIsAnUnderlineWhileRunningAndTheTerminalsOwnAfterwards) {
  PtyRun run({kProbe, "paint", "3", "10", "5"});
  ASSERT_EQ(run.terminal().cursor_shape(), kBlockCursor);
  ASSERT_TRUE(run.wait_until([&] { return run.terminal().cursor_shape() == kUnderlineCursor; }));
  EXPECT_TRUE(run.terminal().cursor_blinks()) << "the PC's cursor blinks";
  run.send("k");
  EXPECT_EQ(run.wait_exit().shell_status(), 0);
  EXPECT_EQ(run.terminal().cursor_shape(), kBlockCursor);
}

std::vector<std::string> numbered_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("earlier line " + std::to_string(i));
  return lines;
}

std::string as_output(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

struct RoadCase {
  const char* name;
  std::vector<std::string> args;
  const char* keys;   // typed once the first screen is up
  const char* stays;  // text that stays on the terminal after the end
};

class History : public ::testing::TestWithParam<RoadCase> {};

// Thirty lines printed before the program in a 100x40 terminal are all in the scrollback
// after it, in order, followed by the terminal's blank rows; the last screen stays.
TEST_P(History, LinesOnTheTerminalBeforeTheStartAreKeptInItsScrollback) {
  const RoadCase& c = GetParam();
  PtyRun::Options options;
  options.cols = 100;
  options.rows = 40;
  PtyRun run(c.args, options);
  const std::vector<std::string> earlier = numbered_lines(30);
  run.feed_terminal(as_output(earlier));  // before anything the program writes
  if (*c.keys != '\0') {
    ASSERT_TRUE(run.wait_for_raw_mode());
    run.send(c.keys);
  }
  const auto st = run.wait_exit(20000);
  EXPECT_FALSE(st.timed_out);
  std::vector<std::string> kept = earlier;
  kept.resize(40);  // the rest of the terminal's rows, blank
  EXPECT_EQ(run.terminal().history(), kept);
  EXPECT_TRUE(run.terminal().shows(c.stays)) << run.terminal().dump();
}

INSTANTIATE_TEST_SUITE_P(Roads, History,
                         ::testing::Values(RoadCase{"command_line_usage",
                                                    {QUINDORA_BINARY, "/e"},
                                                    "",
                                                    "Quindorall - encrypts and unencrypts files"},
                                           RoadCase{"interactive_farewell",
                                                    {QUINDORA_BINARY},
                                                    "\x1b",
                                                    "Did you remember your password?"}),
                         [](const ::testing::TestParamInfo<RoadCase>& info) {
                           return std::string(info.param.name);
                         });

// A terminal that takes lines back from its scrollback when it grows (xterm) has them
// put back there before the repaint: after a shrink and a grow while the dialog runs,
// every line from before the program is still in the scrollback, in order.
TEST(TerminalLook, ResizeKeepsTheEarlierLinesInTheScrollback) {
  for (const bool pulls_back : {true, false}) {
    SCOPED_TRACE(pulls_back ? "pulls lines back" : "grows with blank rows");
    PtyRun::Options options;
    options.cols = 100;
    options.rows = 40;
    options.pulls_back_on_grow = pulls_back;
    PtyRun run({QUINDORA_BINARY}, options);
    const std::vector<std::string> earlier = numbered_lines(30);
    run.feed_terminal(as_output(earlier));
    ASSERT_TRUE(run.wait_for_raw_mode());
    ASSERT_TRUE(run.wait_for_text("Hit [ESC]"));
    run.send(" ");
    ASSERT_TRUE(run.wait_for_text("From :=>"));
    for (const int rows : {14, 40, 10, 45}) {
      run.resize(100, rows);
      run.settle();
    }
    EXPECT_TRUE(run.terminal().shows("From :=>")) << "repainted\n" << run.terminal().dump();
    run.send("\x1b");
    EXPECT_FALSE(run.wait_exit(20000).timed_out);
    const std::vector<std::string>& history = run.terminal().history();
    auto next = history.begin();
    for (const std::string& line : earlier) {
      next = std::find(next, history.end(), line);
      ASSERT_NE(next, history.end())
          << "lost: " << line << " (" << history.size() << " lines in the scrollback)";
    }
  }
}

// A terminal that never answers the probe gets the screen all the same, drawn the safe
// way, and every row it showed goes into the scrollback.
// Debian's xterm entry says 8 colours; the terminal itself is asked once keys are read,
// and a stand-in that answers XTGETTCAP with 256 colours gets the start screen painted
// again in the palette's nearest entries: brown as 130. One that does not answer keeps the
// 16 colours. Either way the first frame went out whole before anything was asked.
TEST(TerminalLook, Xterm256ColoursByTheTerminalsOwnAnswer) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answers 256 colours" : "does not answer");
    PtyRun::Options options;
    options.env = {"TERM=xterm", "QUINDORA_COLOURS", "COLORTERM"};
    if (answers)
      options.capabilities = {{{"colors", "256"}, {"Co", "256"}}};
    else
      options.capabilities = std::map<std::string, std::string>{};  // knows none
    PtyRun run({QUINDORA_BINARY}, options);
    ASSERT_TRUE(run.wait_for_text("Hit [ESC]"));
    ASSERT_TRUE(run.wait_for_raw_mode());
    const int brown = answers ? 130 : kAnsiOfPc[kBrown];
    EXPECT_TRUE(run.wait_until([&] { return run.cell(18, 4).back == brown; }, 3000))
        << run.cell(18, 4).back;
    run.settle();
    EXPECT_EQ(run.cell(18, 4).back, brown) << "the frame's brown";
    EXPECT_EQ(run.cell(1, 1).fore,
              answers ? nearest_palette_entry(kPcColourValues[kBlue]) : kAnsiOfPc[kBlue]);

    const size_t asked = run.output().find("\x1bP+q");
    ASSERT_NE(asked, std::string::npos) << "the terminal was asked";
    testing::VirtualTerminal before(80, 25);
    before.feed(run.output().substr(0, asked));
    EXPECT_TRUE(before.shows("Hit [ESC]")) << "the first frame came first";
    EXPECT_EQ(before.cell(18, 4).back, kAnsiOfPc[kBrown]) << "in 16 colours";
  }
}

// The command line reads no keys and so asks the terminal nothing: where xterm names
// itself (XTERM_VERSION), the usage screen and a pass show brown as palette entry 130 at
// once; without it, TERM=xterm keeps the 16 colours.
TEST(TerminalLook, CommandLineTakesTheColoursTheEnvironmentNames) {
  testing::TempDir dir;
  testing::write_file(dir / "plain", "some bytes");
  const std::vector<std::vector<std::string>> roads = {
      {QUINDORA_BINARY, "/e"}, {QUINDORA_BINARY, "/e", dir / "plain", dir / "sealed", "pw"}};
  for (const auto& args : roads)
    for (const bool named : {true, false}) {
      SCOPED_TRACE(args.size() == 2 ? "usage screen" : "pass");
      SCOPED_TRACE(named ? "XTERM_VERSION set" : "XTERM_VERSION unset");
      PtyRun::Options options;
      options.env = {"TERM=xterm",
                     "QUINDORA_COLOURS",
                     "COLORTERM",
                     "VTE_VERSION",
                     "KITTY_WINDOW_ID",
                     "WT_SESSION",
                     "TERM_PROGRAM",
                     "STY",
                     named ? "XTERM_VERSION=XTerm(379)" : "XTERM_VERSION"};
      PtyRun run(args, options);
      run.wait_exit();
      const int brown = named ? 130 : kAnsiOfPc[kBrown];
      const int other = named ? kAnsiOfPc[kBrown] : 130;
      int browns = 0;
      int others = 0;
      for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kColumns; ++x) {
          browns += run.cell(x, y).back == brown ? 1 : 0;
          others += run.cell(x, y).back == other ? 1 : 0;
        }
      EXPECT_GT(browns, 0) << run.terminal().dump();
      EXPECT_EQ(others, 0) << "cells in the other brown";
      EXPECT_EQ(run.output().find("\x1b[6n"), std::string::npos) << "nothing was asked";
    }
}

TEST(TerminalLook, TerminalThatNeverAnswersGetsTheScreenAndKeepsItsRows) {
  PtyRun::Options options;
  options.answers = false;
  PtyRun run({kProbe, "paint", "8", "1", "1"}, options);
  run.feed_terminal(as_output(numbered_lines(3)));
  const Screen s = random_screen(8);
  ASSERT_TRUE(run.wait_until([&] { return shows_in_colours(run, s, Expect::kAnsi); }))
      << run.terminal().dump();
  run.send("k");
  EXPECT_EQ(run.wait_exit().shell_status(), 0);
  std::vector<std::string> kept = numbered_lines(3);
  kept.resize(kRows);  // the rest of the terminal's rows, blank
  EXPECT_EQ(run.terminal().history(), kept);
}

// TERM=dumb: no escape sequence at all, the screens as plain text at the end.
TEST(TerminalLook, DumbTerminalGetsPlainTextWithoutEscapes) {
  testing::TempDir dir;
  testing::write_file(dir / "plain", "some bytes");
  PtyRun::Options options;
  options.env = {"TERM=dumb"};
  PtyRun pass({QUINDORA_BINARY, "/e", dir / "plain", dir / "sealed", "pw"}, options);
  EXPECT_EQ(pass.wait_exit().shell_status(), 0);
  EXPECT_EQ(pass.output().find('\x1b'), std::string::npos) << pass.output();
  EXPECT_TRUE(pass.terminal().shows(" Data Bytes : 10")) << pass.terminal().dump();
}

// Without arguments on a dumb terminal the dialog could not be seen: the program says so
// and shows the usage screen as plain text, at once, without waiting for a key.
TEST(TerminalLook, DumbTerminalWithoutArgumentsGetsTheUsageAndNoDialog) {
  const std::string line =
      "quindora: the dialog needs a terminal that takes escape sequences; use quindora MODE "
      "SOURCE DESTINATION SEQUENCE";
  PtyRun::Options options;
  options.env = {"TERM=dumb"};
  PtyRun run({QUINDORA_BINARY}, options);
  const auto st = run.wait_exit();
  EXPECT_FALSE(st.timed_out) << "it waited for keys";
  EXPECT_EQ(st.shell_status(), 2);
  EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << run.output();
  EXPECT_TRUE(run.terminal().shows("Quindorall - encrypts and unencrypts files"))
      << run.terminal().dump();
  EXPECT_FALSE(run.terminal().shows("Hit [ESC]"));

  const auto piped = testing::run_with_pipes({QUINDORA_BINARY}, "x\r", {"TERM=dumb"});
  EXPECT_EQ(piped.status.shell_status(), 2);
  EXPECT_EQ(piped.err, line + "\n");
  EXPECT_NE(piped.out.find("Quindorall - encrypts and unencrypts files"), std::string::npos)
      << piped.out;
}

}  // namespace
}  // namespace quindora
