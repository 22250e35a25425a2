// The real program on a real (pseudo-)terminal and behind pipes: signals at each stage of
// the interactive road and during a pass, and runs without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/named_case.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::PrintTo;

using testing::exists;
using testing::PtyRun;
using testing::run_with_pipes;
using testing::same_settings;
using testing::TempDir;

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

void expect_interrupted(PtyRun& run, int sig, const char* where) {
  const auto st = run.wait_exit();
  EXPECT_EQ(st.signal, sig) << where;
  EXPECT_EQ(st.shell_status(), 128 + sig) << where;
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings())) << where;
  EXPECT_TRUE(run.terminal().shows("quindora: interrupted")) << where << "\n"
                                                             << run.terminal().dump();
  EXPECT_TRUE(run.terminal().cursor_visible()) << where;
  run.feed_terminal("$ ");
  EXPECT_EQ(run.cell(1, run.cursor_y()).back, testing::kDefaultColour) << where;
}

// An ending signal at one stage of the interactive road: how to get there from the start
// screen, and the signal that arrives there.
struct SignalScene {
  const char* name;
  int sig;
  std::function<void(PtyRun&)> reach;
};

class ProgramSignal : public ::testing::TestWithParam<SignalScene> {};

TEST_P(ProgramSignal, RestoresTheTerminalAndEndsBy128PlusTheSignal) {
  const SignalScene& c = GetParam();
  PtyRun run({QUINDORA_BINARY});
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  ASSERT_TRUE(run.wait_for_raw_mode());
  c.reach(run);
  if (::testing::Test::HasFatalFailure()) return;
  run.kill(c.sig);
  expect_interrupted(run, c.sig, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, ProgramSignal,
    ::testing::Values(SignalScene{"AtTheStartScreen", SIGTERM, [](PtyRun&) {}},
                      SignalScene{"InAField", SIGHUP,
                                  [](PtyRun& run) {
                                    run.send(" ");
                                    ASSERT_TRUE(run.wait_for_text("From :=>"));
                                    run.send("half a na");
                                    run.settle(50);
                                  }},
                      // The shake and the first two-second pause of the farewell.
                      SignalScene{"DuringTheClosingEffects", SIGINT,
                                  [](PtyRun& run) {
                                    run.send("\x1b");
                                    run.wait_until([] { return false; }, 1500);
                                    ASSERT_TRUE(run.running())
                                        << "the effects ended before the signal";
                                  }}),
    [](const ::testing::TestParamInfo<SignalScene>& info) { return std::string(info.param.name); });

TEST(ProgramSignals, StopAndContinueAtTheStartScreenRepaintsIt) {
  PtyRun run({QUINDORA_BINARY});
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]"));
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.settle();
  const std::string screen = run.terminal().dump();
  run.kill(SIGTSTP);
  ASSERT_TRUE(run.wait_until([&] { return run.stopped(); }));
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
  run.feed_terminal("\x1b[2J\x1b[H$ fg\r\n");
  run.kill(SIGCONT);
  ASSERT_TRUE(run.wait_for_raw_mode());
  // The repaint is written in pieces: only the whole screen tells that it is all in.
  ASSERT_TRUE(run.wait_until([&] { return run.terminal().dump() == screen; }))
      << run.terminal().dump();
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(20000).shell_status(), 0);
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
}

// A pass whose source is a pipe that the test feeds: the signal arrives while the
// destination is half written, and the destination goes.
TEST(ProgramSignals, DuringAPassTheIncompleteDestinationIsRemoved) {
  TempDir dir;
  const std::string source = dir / "source.fifo";
  const std::string dest = dir / "dest.q";
  ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
  PtyRun run({QUINDORA_BINARY, "e", source, dest, "sequence"});
  int fifo = -1;
  ASSERT_TRUE(run.wait_until([&] {
    fifo = open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fifo >= 0;  // the program opened it for reading
  }));
  const std::string data(20000, 'd');
  ASSERT_EQ(write(fifo, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ASSERT_TRUE(
      run.wait_until([&] { return !testing::entry_starting(dir.path(), ".dest.q.").empty(); }));
  ASSERT_TRUE(run.wait_for_text("Processing data")) << run.terminal().dump();
  run.kill(SIGTERM);
  expect_interrupted(run, SIGTERM, "pass");
  close(fifo);
  EXPECT_FALSE(exists(dest));
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"source.fifo"})
      << "an incomplete destination stayed behind";
}

// Standard input at its end from the start: every wait for a key meets Escape, so the
// program leaves at the start screen, plays its closing effects and ends, without ever
// spinning on the closed input.
TEST(ProgramPipes, EmptyInputEndsTheInteractiveRoadCleanly) {
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto start = std::chrono::steady_clock::now();
  const auto r = run_with_pipes({QUINDORA_BINARY}, "", {}, 30000);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_CHILDREN, &after);
  const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                     seconds(before.ru_stime);
  EXPECT_FALSE(r.status.timed_out);
  EXPECT_EQ(r.status.shell_status(), 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape sequences into a pipe";
  EXPECT_NE(r.out.find("Did you remember your password?"), std::string::npos) << r.out;
  // Four seconds of pauses; the rest of the time it must not have been busy.
  EXPECT_GE(wall, 4.0);
  EXPECT_LT(cpu, wall / 2) << "cpu " << cpu << " s in " << wall << " s";
}

TEST(ProgramPipes, CommandLinePassIntoALogIsReadable) {
  TempDir dir;
  testing::write_file(dir / "a", std::string(1234, 'a'));
  const auto r = run_with_pipes({QUINDORA_BINARY, "e", dir / "a", dir / "b", "pw"}, "");
  EXPECT_EQ(r.status.shell_status(), 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find(" Data Bytes : 1234\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(".-=)Returning to system(=-.\n"), std::string::npos) << r.out;
}

// Outside a UTF-8 locale the plain text is in the same ASCII stand-ins as the terminal's
// screen: behind a pipe, and on a terminal that TERM names dumb.
TEST(ProgramPipes, PlainTextOutsideAUtf8LocaleIsAscii) {
  const std::vector<std::string> c_locale = {"LANG=C", "LC_ALL=C"};
  const auto piped = run_with_pipes({QUINDORA_BINARY, "/e"}, "", c_locale);
  PtyRun::Options dumb;
  dumb.env = {"LANG=C", "LC_ALL=C", "TERM=dumb"};
  PtyRun on_terminal({QUINDORA_BINARY, "/e"}, dumb);
  EXPECT_EQ(on_terminal.wait_exit().shell_status(), 2);
  EXPECT_EQ(piped.status.shell_status(), 2);
  for (const std::string& out : {piped.out, on_terminal.output()}) {
    EXPECT_NE(out.find("Quindorall Usage With Command Line Aguments"), std::string::npos) << out;
    EXPECT_NE(out.find("##::.."), std::string::npos) << "the shades' stand-ins: " << out;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return (c & 0x80) == 0; })) << out;
  }
}

// True when `text` decodes as UTF-8 (the C library's decoder, which refuses overlong forms
// and surrogates) and holds no C1 control.
bool valid_utf8_without_c1(const std::string& text) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 == nullptr) return false;
  const locale_t before = uselocale(utf8);
  std::mbstate_t state{};
  bool valid = true;
  for (size_t i = 0; i < text.size() && valid;) {
    wchar_t ch = 0;
    const size_t n = std::mbrtowc(&ch, text.data() + i, text.size() - i, &state);
    valid = n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) && n != 0 &&
            !(ch >= 0x80 && ch <= 0x9F);
    i += valid ? n : 0;
  }
  uselocale(before);
  freelocale(utf8);
  return valid;
}

// A name with a raw C1 byte (0x9B starts an escape sequence on terminals that take 8-bit
// controls) and bytes that are no UTF-8: '?' on standard error, and the screen's plain
// text is valid UTF-8 of the console's characters.
TEST(ProgramPipes, NamesWithControlBytesOrBrokenUtf8ShowAsQuestionMarks) {
  TempDir dir;
  const auto r = run_with_pipes({QUINDORA_BINARY, "e",
                                 dir / "x\x9b"
                                       "2J\xff\xc3",
                                 dir / "out", "pw"},
                                "");
  EXPECT_EQ(r.status.shell_status(), 1);
  EXPECT_EQ(r.err,
            "quindora: Cannot open input file: " + dir / "x?2J??: No such file or directory\n");
  EXPECT_TRUE(valid_utf8_without_c1(r.out)) << r.out;
}

}  // namespace
}  // namespace quindora
