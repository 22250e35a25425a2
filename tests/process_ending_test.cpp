// How the real program ends when the world around it misbehaves: a destination pipe whose
// reader quits, a display nobody reads, a terminal whose output is stopped, a run in the
// background, and standard descriptors that were closed before it started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "support/dialog_walk.h"
#include "support/files.h"
#include "support/pty_run.h"

extern char** environ;

namespace quindora {
namespace {

using testing::PtyRun;
using testing::read_file;
using testing::same_settings;
using testing::TempDir;

// Opens the write end of `fifo` once the program has opened it for reading; -1 when it
// did not within the time.
int open_fifo_writer(PtyRun& run, const std::string& fifo) {
  int fd = -1;
  run.wait_until([&] {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0;
  });
  return fd;
}

// Reads `count` bytes from `fd` within five seconds; false when they did not come.
bool read_some(PtyRun& run, int fd, size_t count) {
  size_t got = 0;
  return run.wait_until([&] {
    char buf[4096];
    const ssize_t n = read(fd, buf, std::min(sizeof buf, count - got));
    if (n > 0) got += static_cast<size_t>(n);
    return got >= count;
  });
}

// The interactive road up to the pass, with the names and the sequence given.
void request_pass(PtyRun& run, const std::string& from, const std::string& into) {
  ASSERT_NO_FATAL_FAILURE(testing::open_sequence_field(run, from, into));
  run.send("pw\r");
  ASSERT_TRUE(run.wait_for_text("E to encrypt")) << run.terminal().dump();
  run.send("e");
}

// A destination pipe whose reader quits part-way (`head -c 1000 fifo`): the write fails,
// the panel says why, and the program goes on with the terminal its own.
TEST(DestinationPipe, AReaderThatQuitsIsAWriteFailureOnThePanel) {
  TempDir dir;
  testing::write_file(dir / "big", testing::random_bytes(4 << 20, 3));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0600), 0);
  PtyRun::Options options;
  options.cwd = dir.path();
  PtyRun run({QUINDORA_BINARY}, options);
  // Opened once the program runs, so that no process started for it keeps a copy.
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  request_pass(run, "big", "out.fifo");
  ASSERT_TRUE(read_some(run, reader, 1000));
  close(reader);
  ASSERT_TRUE(run.wait_for_text("Broken pipe")) << run.terminal().dump();
  EXPECT_TRUE(run.terminal().shows(" Cannot write output file."));
  EXPECT_TRUE(run.running());
  run.send("k");
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(20000).shell_status(), 0);
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
}

struct ChildEnd {
  testing::ExitStatus status;
  std::string err;
};

// Runs `args` with standard output a pipe whose reading end is closed already (`| true`),
// standard input /dev/null and standard error collected. SIGPIPE is at its default, as a
// shell leaves it.
ChildEnd run_into_closed_pipe(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  close(out[0]);
  const pid_t pid = testing::start(args, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  ChildEnd end;
  char buf[4096];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) end.err.append(buf, static_cast<size_t>(n));
  close(err[0]);
  end.status = testing::wait_status(pid);
  return end;
}

// `quindora /e a b pw | true`: the screen text has nowhere to go, and that changes neither
// the exit status nor the line on standard error.
TEST(UnreadDisplay, ChangesNeitherTheStatusNorTheErrorLine) {
  TempDir dir;
  testing::write_file(dir / "a", std::string(5000, 'a'));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a pass that succeeds", {QUINDORA_BINARY, "e", dir / "a", dir / "b", "pw"}, 0, ""},
      {"a pass that fails",
       {QUINDORA_BINARY, "e", dir / "none", dir / "c", "pw"},
       1,
       "quindora: Cannot open input file: " + dir / "none" + ": No such file or directory\n"},
      {"too few arguments", {QUINDORA_BINARY, "e"}, 2, ""},
  };
  for (const Case& c : cases) {
    const ChildEnd end = run_into_closed_pipe(c.args);
    EXPECT_EQ(end.status.shell_status(), c.status) << c.what;
    EXPECT_EQ(end.err, c.err) << c.what;
  }
  EXPECT_EQ(read_file(dir / "b")->size(), 5000u);
}

// The terminal takes no output (Ctrl-S typed, or a program's tcflow): SIGTERM still ends
// the program at once, with the terminal's settings back; what it would have written to
// the terminal is given up.
TEST(StoppedTerminal, SigtermEndsTheProgramWhateverTheFlowState) {
  struct Case {
    const char* what;
    bool command_line;  // a pass from a pipe, no raw mode; else the start screen
  };
  for (const Case c : {Case{"Ctrl-S during a command-line pass", true},
                       Case{"output stopped at the start screen", false}}) {
    TempDir dir;
    const std::string fifo = dir / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = {QUINDORA_BINARY};
    if (c.command_line) args = {QUINDORA_BINARY, "e", fifo, dir / "out", "pw"};
    PtyRun run(args);
    int writer = -1;
    if (c.command_line) {
      writer = open_fifo_writer(run, fifo);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(write(writer, "data", 4), 4);
      ASSERT_TRUE(run.wait_for_text("Data Bytes : 4")) << run.terminal().dump();
      // Ctrl-S, then a line: once the line waits to be read, Ctrl-S has stopped the output.
      run.send("\x13z\r");
      std::string typed;
      ASSERT_TRUE(run.wait_until([&] {
        typed += run.take_pending_input();
        return typed == "z\n";
      }));
      ASSERT_EQ(write(writer, "more", 4), 4);  // a frame to draw into the stopped terminal
    } else {
      ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
      ASSERT_TRUE(run.wait_for_raw_mode());
      run.set_output_flow(false);
    }
    const auto start = std::chrono::steady_clock::now();
    run.kill(SIGTERM);
    const auto st = run.wait_exit(5000);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << c.what << ": ended " << took << " s after SIGTERM\n";
    EXPECT_FALSE(st.timed_out) << c.what;
    EXPECT_EQ(st.signal, SIGTERM) << c.what;
    EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings())) << c.what;
    EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"in.fifo"}) << c.what;
    if (writer >= 0) close(writer);
    run.set_output_flow(true);
  }
}

// The same with standard error a pipe: the restore spends its time on the stopped terminal,
// and the line that says why the program ended still reaches standard error after it.
TEST(StoppedTerminal, TheInterruptedLineStillReachesStandardError) {
  TempDir dir;
  const std::string errors = dir / "err.fifo";
  ASSERT_EQ(mkfifo(errors.c_str(), 0600), 0);
  const int reader = open(errors.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtyRun run({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", QUINDORA_BINARY, errors});
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.set_output_flow(false);
  run.kill(SIGTERM);
  const auto st = run.wait_exit(5000);
  EXPECT_FALSE(st.timed_out);
  EXPECT_EQ(st.signal, SIGTERM);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(said, "quindora: interrupted\n");
  close(reader);
  run.set_output_flow(true);
}

// `quindora /e a b pw &`: a command-line pass in the background ends by itself, without
// touching the terminal that the shell holds.
TEST(BackgroundPass, EndsWithoutStoppingForTheTerminal) {
  TempDir dir;
  testing::write_file(dir / "a", std::string(3000, 'a'));
  PtyRun::Options options;
  options.background = true;
  PtyRun run({QUINDORA_BINARY, "e", dir / "a", dir / "b", "pw"}, options);
  const auto st = run.wait_exit(5000);
  EXPECT_FALSE(run.stopped());
  EXPECT_FALSE(st.timed_out) << "stopped for the terminal";
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(read_file(dir / "b")->size(), 3000u);
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
}

// A background pass that has drawn its screen, on a terminal that then stops background
// output (`stty tostop`): SIGTERM, with the SIGCONT that a shell's kill adds, ends it; its
// last writes do not stop it again.
TEST(BackgroundPass, EndsBySigtermWhenTheTerminalStopsBackgroundOutput) {
  TempDir dir;
  const std::string fifo = dir / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PtyRun::Options options;
  options.background = true;
  PtyRun run({QUINDORA_BINARY, "e", fifo, dir / "out", "pw"}, options);
  const int writer = open_fifo_writer(run, fifo);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "data", 4), 4);
  ASSERT_TRUE(run.wait_for_text("Data Bytes : 4")) << run.terminal().dump();
  termios settings = run.terminal_settings();
  settings.c_lflag |= TOSTOP;
  run.set_terminal_settings(settings);
  run.kill(SIGTERM);
  run.kill(SIGCONT);
  const auto st = run.wait_exit(5000);
  EXPECT_FALSE(st.timed_out);
  EXPECT_EQ(st.signal, SIGTERM);
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"in.fifo"});
  close(writer);
}

// Keys typed during a command-line pass are the shell's: they wait for it afterwards.
TEST(CommandLinePass, TypeaheadReachesTheShell) {
  TempDir dir;
  const std::string fifo = dir / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PtyRun run({QUINDORA_BINARY, "e", fifo, dir / "out", "pw"});
  const int writer = open_fifo_writer(run, fifo);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "data", 4), 4);
  ASSERT_TRUE(run.wait_for_text("Data Bytes : 4")) << run.terminal().dump();
  run.send("ls -l\r");
  ASSERT_TRUE(run.wait_for_text("ls -l")) << "echoed by the terminal";
  close(writer);
  EXPECT_EQ(run.wait_exit().shell_status(), 0);
  EXPECT_EQ(run.take_pending_input(), "ls -l\n");
}

// A standard descriptor closed by the caller (`quindora <&-`) is taken as /dev/null, so
// nothing the program opens lands on it: the dialog meets the end of its input and leaves.
TEST(ClosedStandardDescriptors, BehaveLikeDevNull) {
  TempDir dir;
  testing::write_file(dir / "a", std::string(7000, 'a'));
  const auto plain =
      testing::run_with_pipes({QUINDORA_BINARY, "e", dir / "a", dir / "b", "pw"}, "");
  ASSERT_EQ(plain.status.shell_status(), 0);
  struct Case {
    const char* redirections;
    std::vector<std::string> args;
    bool farewell;  // the interactive road, which ends on the farewell screen
  };
  const Case cases[] = {
      {"<&-", {}, true},
      {"<&- >&- 2>&-", {}, false},
      {">&-", {"e", dir / "a", dir / "c", "pw"}, false},
      {"<&- 2>&-", {"e", dir / "a", dir / "d", "pw"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {
        "/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirections, QUINDORA_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testing::run_with_pipes(args, "", {}, 30000);
    EXPECT_FALSE(r.status.timed_out) << c.redirections;
    EXPECT_EQ(r.status.shell_status(), 0) << c.redirections << ": " << r.err;
    if (c.farewell) {
      EXPECT_NE(r.out.find("Did you remember your password?"), std::string::npos)
          << c.redirections << ": " << r.out;
    }
    if (!c.args.empty()) {
      EXPECT_EQ(read_file(c.args[2]), read_file(dir / "b")) << c.redirections;
    }
  }
}

}  // namespace
}  // namespace quindora
