// Signals, stops, crashes and resizes from outside, sent to a program in a pseudo-terminal
// of its own: whatever happens, the terminal's settings and pen come back and no
// incomplete destination is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/cp437.h"
#include "support/files.h"
#include "support/pty_run.h"
#include "support/random_screen.h"
#include "system/terminal_guard.h"
#include "terminal/ascii_fallback.h"

namespace quindora {
namespace {

using testing::exists;
using testing::kAnsiOfPc;
using testing::kDefaultColour;
using testing::PtyRun;
using testing::random_screen;
using testing::same_settings;
using testing::TempDir;

const std::string kProbe = std::string(QUINDORA_TEST_PROGRAMS) + "/terminal_probe";

bool shows_cells(const PtyRun& run, const Screen& s, int cols, int rows) {
  return testing::terminal_shows(run.terminal(), s, cols, rows);
}

// What the shell finds after the program: its own pen, the cursor shown, autowrap on.
void expect_usable_terminal(PtyRun& run, const char* what) {
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings())) << what;
  EXPECT_TRUE(run.terminal().cursor_visible()) << what;
  EXPECT_EQ(run.terminal().cursor_shape(), testing::kBlockCursor) << what;
  run.feed_terminal("\r\n$ ");
  const int row = run.cursor_y();
  EXPECT_EQ(run.cell(1, row).fore, kDefaultColour) << what;
  EXPECT_EQ(run.cell(1, row).back, kDefaultColour) << what;
  run.feed_terminal(std::string(80, 'w'));
  EXPECT_EQ(run.cursor_x(), 3) << what << ": a long line wraps again";
}

struct SignalCase {
  int sig;
  const char* scene;  // hold: waits for a key; effects: in a pause; pass: writing a file
  friend void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << "signal " << c.sig << " in " << c.scene;
  }
};

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, RestoresTheTerminalRemovesTheFileAndEndsBy128PlusTheSignal) {
  const SignalCase& c = GetParam();
  TempDir dir;
  const std::string file = dir / "out.q";
  std::vector<std::string> args = {kProbe, c.scene};
  if (std::string(c.scene) == "hold") args.push_back("12");
  if (std::string(c.scene) == "pass") args.push_back(file);
  PtyRun run(args);
  if (std::string(c.scene) == "hold") {
    ASSERT_TRUE(run.wait_for_raw_mode());
  } else {
    ASSERT_TRUE(run.wait_for_text("READY")) << run.terminal().dump();
  }
  if (std::string(c.scene) == "pass") {
    ASSERT_TRUE(exists(file));
  }
  run.kill(c.sig);
  const auto st = run.wait_exit();
  EXPECT_FALSE(st.exited);
  EXPECT_EQ(st.signal, c.sig);
  EXPECT_EQ(st.shell_status(), 128 + c.sig);
  EXPECT_FALSE(exists(file)) << "the incomplete destination was removed";
  EXPECT_TRUE(run.terminal().shows("quindora: interrupted")) << run.terminal().dump();
  expect_usable_terminal(run, c.scene);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndingSignal,
    ::testing::Values(
        SignalCase{SIGTERM, "hold"}, SignalCase{SIGHUP, "hold"}, SignalCase{SIGINT, "hold"},
        SignalCase{SIGTERM, "pass"}, SignalCase{SIGHUP, "pass"}, SignalCase{SIGINT, "pass"},
        SignalCase{SIGQUIT, "pass"}, SignalCase{SIGTERM, "effects"}, SignalCase{SIGINT, "effects"},
        // Every other signal whose default ends the
        // process takes the same road.
        SignalCase{SIGUSR1, "hold"}, SignalCase{SIGUSR2, "pass"}, SignalCase{SIGALRM, "pass"},
        SignalCase{SIGXCPU, "hold"}, SignalCase{SIGPROF, "pass"}, SignalCase{SIGVTALRM, "hold"},
        SignalCase{SIGTRAP, "pass"}, SignalCase{SIGSYS, "hold"}, SignalCase{SIGSTKFLT, "pass"},
        SignalCase{SIGIO, "hold"}, SignalCase{SIGPWR, "pass"}, SignalCase{SIGXFSZ, "hold"},
        SignalCase{SIGRTMIN, "pass"}, SignalCase{SIGRTMAX, "hold"}),
    [](const ::testing::TestParamInfo<SignalCase>& info) {
      const char* name = sigabbrev_np(info.param.sig);
      return (name != nullptr ? std::string(name) : "RT" + std::to_string(info.param.sig)) + "_" +
             info.param.scene;
    });

// A write to a pipe nobody reads fails with an error the program can report, instead of
// ending it: SIGPIPE itself changes nothing.
TEST(TerminalSignals, BrokenPipeSignalIsIgnored) {
  PtyRun run({kProbe, "hold", "12"});
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.kill(SIGPIPE);
  run.send("q");
  const auto st = run.wait_exit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.shell_status(), 0);
}

// Ctrl-C typed during the command-line road (no raw mode there) ends it like SIGINT.
TEST(TerminalSignals, CtrlCTypedWhileNoKeyIsReadInterrupts) {
  TempDir dir;
  const std::string file = dir / "out.q";
  PtyRun run({kProbe, "pass", file});
  ASSERT_TRUE(run.wait_for_text("READY"));
  run.send("\x03");
  const auto st = run.wait_exit();
  EXPECT_EQ(st.signal, SIGINT);
  EXPECT_FALSE(exists(file));
  expect_usable_terminal(run, "Ctrl-C");
}

struct CrashCase {
  const char* kind;
  int sig;
  friend void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.kind; }
};

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, RestoresTheTerminalToo) {
  const CrashCase& c = GetParam();
  TempDir dir;
  const std::string file = dir / "half.q";
  PtyRun run({kProbe, "crash", c.kind, file});
  const auto st = run.wait_exit();
  EXPECT_EQ(st.signal, c.sig) << c.kind;
  EXPECT_FALSE(exists(file)) << c.kind;
  EXPECT_TRUE(run.terminal().shows("READY")) << "the screen stays";
  EXPECT_TRUE(run.terminal().shows("quindora: internal error")) << run.terminal().dump();
  expect_usable_terminal(run, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Table, Crash,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"abort", SIGABRT},
                                           CrashCase{"throw", SIGABRT}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                           return std::string(info.param.kind);
                         });

// A stop from outside and the continue after it: when it continues, raw mode is back and
// the whole screen is painted again, whatever the shell wrote over it meanwhile. SIGTSTP
// is caught, and the terminal is the shell's while the program is stopped; SIGSTOP cannot
// be caught, so the terminal stays as the program left it.
struct StopCase {
  int sig;
  bool hands_back;  // the terminal's settings are the shell's while stopped
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << sigabbrev_np(c.sig); }
};

class Stop : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stop, ContinueRepaintsTheWholeScreen) {
  const StopCase& c = GetParam();
  PtyRun run({kProbe, "hold", "44"});
  const Screen s = random_screen(44);
  ASSERT_TRUE(run.wait_for_raw_mode());
  ASSERT_TRUE(run.wait_until([&] { return shows_cells(run, s, 80, 25); }));
  run.kill(c.sig);
  ASSERT_TRUE(run.wait_until([&] { return run.stopped(); }));
  if (c.hands_back) {
    run.settle();
    EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
    EXPECT_TRUE(run.terminal().cursor_visible());
    EXPECT_EQ(run.terminal().cursor_shape(), testing::kBlockCursor);
  }
  run.feed_terminal("\x1b[2J\x1b[H[1]+  Stopped   terminal_probe\r\n$ fg\r\n");
  run.kill(SIGCONT);
  ASSERT_TRUE(run.wait_for_raw_mode());
  ASSERT_TRUE(run.wait_until([&] { return shows_cells(run, s, 80, 25); })) << run.terminal().dump();
  EXPECT_EQ(run.terminal().cursor_shape(), testing::kUnderlineCursor);
  run.send("q");
  EXPECT_EQ(run.wait_exit().shell_status(), 0);
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Stop,
                         ::testing::Values(StopCase{SIGTSTP, true}, StopCase{SIGSTOP, false}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(sigabbrev_np(info.param.sig));
                         });

// Shrinking the terminal clips the screen to what fits, without wrapping or scrolling;
// growing it shows the whole screen again, at the top-left.
TEST(TerminalResize, SmallTerminalClipsAndGrowingMakesItWhole) {
  PtyRun run({kProbe, "hold", "46"});
  const Screen s = random_screen(46);
  ASSERT_TRUE(run.wait_for_raw_mode());
  ASSERT_TRUE(run.wait_until([&] { return shows_cells(run, s, 80, 25); }));
  run.resize(50, 12);
  const int scrolled = run.terminal().scrolled_rows();
  ASSERT_TRUE(run.wait_until([&] { return shows_cells(run, s, 50, 12); })) << run.terminal().dump();
  run.settle();
  EXPECT_TRUE(shows_cells(run, s, 50, 12)) << run.terminal().dump();
  EXPECT_EQ(run.terminal().scrolled_rows(), scrolled) << "the small terminal scrolled";
  EXPECT_EQ(run.cursor_x(), 10);
  EXPECT_EQ(run.cursor_y(), 5);

  run.resize(100, 30);
  ASSERT_TRUE(run.wait_until([&] { return shows_cells(run, s, 80, 25); })) << run.terminal().dump();
  run.settle();
  for (int y = 1; y <= 30; ++y)
    for (int x = (y <= kRows ? kColumns + 1 : 1); x <= 100; ++x) {
      const auto cell = run.cell(x, y);
      ASSERT_TRUE(cell.ch == U' ' && cell.back == kDefaultColour)
          << "outside the screen at " << x << "," << y << "\n"
          << run.terminal().dump();
    }
  run.send("q");
  EXPECT_EQ(run.wait_exit().shell_status(), 0);
}

// A locale that is not UTF-8: ASCII stand-ins only, every cell where it belongs.
TEST(TerminalLocale, NonUtf8LocaleGetsAsciiStandInsWithTheLayoutExact) {
  struct Case {
    std::vector<std::string> env;
    bool utf8;
  };
  const Case cases[] = {{{"LANG=C"}, false},
                        {{"LANG=C.UTF-8", "LC_ALL=C"}, false},
                        {{"LANG=POSIX"}, false},
                        {{"LANG=C", "LC_CTYPE=C.UTF-8"}, true}};
  for (const Case& c : cases) {
    PtyRun::Options options;
    options.env = c.env;
    PtyRun run({kProbe, "paint", "47", "1", "1"}, options);
    ASSERT_TRUE(run.wait_for_raw_mode());
    run.settle();
    run.send("q");
    run.wait_exit();
    const Screen s = random_screen(47);
    bool ascii_only = true;
    for (char ch : run.output()) ascii_only &= static_cast<unsigned char>(ch) < 0x80;
    EXPECT_EQ(ascii_only, !c.utf8) << c.env.back();
    if (!c.utf8) {
      // The screen stands as painted after the end.
      for (int y = 1; y <= kRows; ++y) {
        std::string want;
        for (int x = 1; x <= kColumns; ++x) want += ascii_stand_in(s.at(x, y).ch);
        while (!want.empty() && want.back() == ' ') want.pop_back();
        ASSERT_EQ(run.screen_text(y), want) << c.env.back() << " row " << y;
      }
    }
  }
}

// A frame that the drawing thread is writing when a handler restores the terminal goes out
// whole before the restore bytes; after them, nothing more is written.
TEST(TerminalGuard, RestoreComesAfterTheFrameAnotherThreadIsWriting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  terminal_guard::install(nullptr);
  terminal_guard::set_restore_bytes(fds[1], "[restore]");
  std::atomic<bool> writing{false};
  std::thread drawer([&] {
    ASSERT_TRUE(terminal_guard::begin_output());
    writing = true;
    usleep(30000);  // in the middle of a long frame
    ASSERT_EQ(write(fds[1], "[frame]", 7), 7);
    terminal_guard::end_output();
  });
  while (!writing) usleep(100);
  terminal_guard::restore_terminal();
  drawer.join();
  EXPECT_FALSE(terminal_guard::begin_output()) << "no frame after the restore";
  terminal_guard::uninstall();
  close(fds[1]);
  char buf[64];
  const ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "[frame][restore]");
}

}  // namespace
}  // namespace quindora
