// The terminal layer from outside, as a user meets it: a program in a pseudo-terminal of
// its own, or behind pipes, run through the same plumbing as main.
#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "console/plain_text.h"
#include "support/pty_run.h"
#include "support/random_screen.h"

namespace quindora {
namespace {

using testing::kAnsiOfPc;
using testing::kDefaultColour;
using testing::PtyRun;
using testing::random_screen;
using testing::run_with_pipes;
using testing::same_settings;

const std::string kProbe = std::string(QUINDORA_TEST_PROGRAMS) + "/terminal_probe";

bool shows(const PtyRun& run, const Screen& s, int rows_up = 0) {
  return testing::terminal_shows(run.terminal(), s, kColumns, kRows, rows_up);
}

TEST(TerminalPty, ScreenShowsExactlyAndTheTerminalComesBackAsItWas) {
  PtyRun run({kProbe, "paint", "77", "13", "9"});
  const Screen s = random_screen(77);
  // The cursor goes last in a frame: once it stands there, the frame is all in.
  ASSERT_TRUE(run.wait_until([&] { return run.cursor_x() == 13 && run.cursor_y() == 9; }));
  ASSERT_TRUE(shows(run, s)) << run.terminal().dump();
  EXPECT_EQ(run.cursor_x(), 13);
  EXPECT_EQ(run.cursor_y(), 9);
  EXPECT_EQ(run.terminal().scrolled_rows(), kRows) << "only the rows kept at the start";
  EXPECT_TRUE(run.wait_for_raw_mode()) << "raw while it waits";
  run.send("k");
  const auto st = run.wait_exit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
  EXPECT_EQ(run.output().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
  // The screen stays as painted; the prompt starts on the row below the cursor's, in the
  // shell's own colours.
  EXPECT_TRUE(shows(run, s)) << run.terminal().dump();
  EXPECT_EQ(run.cursor_x(), 1);
  EXPECT_EQ(run.cursor_y(), 10);
  run.feed_terminal("$");
  EXPECT_EQ(run.cell(1, 10).ch, U'$');
  EXPECT_EQ(run.cell(1, 10).back, kDefaultColour);
  EXPECT_EQ(run.cell(1, 10).fore, kDefaultColour);
  EXPECT_TRUE(run.terminal().cursor_visible());
  EXPECT_EQ(run.terminal().scrolled_rows(), kRows) << "only the rows kept at the start";
}

// The farewell screen leaves its cursor at the start of row 24: the prompt comes there, and
// nothing of the screen above it moves.
TEST(TerminalPty, FarewellScreenStaysWithThePromptOnRow24) {
  PtyRun run({kProbe, "farewell"});
  const auto st = run.wait_exit();
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(run.cursor_x(), 1);
  EXPECT_EQ(run.cursor_y(), 24);
  run.feed_terminal("$ ls");
  const std::string shades = cp437_to_utf8(std::string(80, '\xB0'));
  for (int y = 1; y <= 23; ++y) EXPECT_EQ(run.screen_text(y), shades) << run.terminal().dump();
  EXPECT_EQ(run.screen_text(24), "$ ls" + cp437_to_utf8(std::string(76, '\xB0')));
  EXPECT_EQ(run.screen_text(25), shades);
  EXPECT_EQ(run.terminal().scrolled_rows(), kRows) << "only the rows kept at the start";
  EXPECT_EQ(run.cell(1, 23).fore, kAnsiOfPc[kDarkGrey]);
}

TEST(TerminalPty, KeysReachTheProgramRawAndItsStatusComesBack) {
  PtyRun run({kProbe, "keys", "3"});
  ASSERT_TRUE(run.wait_for_text("keys:"));
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.send("a\x03z");
  ASSERT_TRUE(run.wait_for_text("keys: 97 3 122 end")) << run.terminal().dump();
  EXPECT_EQ(run.cell(1, 1).back, kAnsiOfPc[kBlue]);
  EXPECT_EQ(run.cell(1, 1).fore, kAnsiOfPc[kYellow]);
  const auto st = run.wait_exit();
  EXPECT_EQ(st.shell_status(), 3);
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
}

TEST(TerminalPty, BellRingsOnTheTerminal) {
  PtyRun run({kProbe, "bell"});
  ASSERT_TRUE(run.wait_for_text("ring"));
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.send("q");
  run.wait_exit();
  EXPECT_EQ(run.terminal().bells(), 1);
}

TEST(TerminalPty, FailureLineComesAfterTheTerminalIsRestored) {
  PtyRun run({kProbe, "fail", "probe: cannot open x"});
  const auto st = run.wait_exit();
  EXPECT_EQ(st.shell_status(), 2);
  EXPECT_EQ(run.screen_text(1), "failing");
  EXPECT_EQ(run.screen_text(2), "probe: cannot open x") << run.terminal().dump();
  EXPECT_EQ(run.cell(1, 2).fore, kDefaultColour);
}

// No terminal at all: keys from standard input's bytes, its end as Escape wherever a key
// is awaited, and the last screen as plain text on standard output.
TEST(TerminalPipes, KeysFromStandardInputAndItsEndAsEscape) {
  struct Case {
    const char* input;
    const char* shown;
  };
  const Case cases[] = {{"ab", "keys: 97 98 27 27 end\n"},
                        {"", "keys: 27 27 27 27 end\n"},
                        {"x\r\x1b", "keys: 120 13 27 27 end\n"}};
  for (const Case& c : cases) {
    const auto r = run_with_pipes({kProbe, "keys", "4"}, c.input);
    EXPECT_EQ(r.out, c.shown) << c.input;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status.shell_status(), 3);
    EXPECT_FALSE(r.status.timed_out);
  }
}

TEST(TerminalPipes, StandardOutputGetsThePlainScreenWithoutEscapes) {
  const auto r = run_with_pipes({kProbe, "paint", "5", "1", "1"}, "");
  EXPECT_EQ(r.out, plain_text(random_screen(5)));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.status.shell_status(), 0);
}

TEST(TerminalPipes, FailureLineOnStandardErrorCannotCarryEscapes) {
  const auto r = run_with_pipes({kProbe, "fail", "bad \x1b[31mname\nsecond"}, "");
  EXPECT_EQ(r.err, "bad ?[31mname?second\n");
  EXPECT_EQ(r.out, "failing\n");
  EXPECT_EQ(r.status.shell_status(), 2);
}

}  // namespace
}  // namespace quindora
