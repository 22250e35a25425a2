// Runs a program the way a user does: in a pseudo-terminal of its own, as the foreground
// job of a session, with what it writes shown on an emulated terminal (libvterm). Tests
// send it keys, look at the screen, resize the terminal, send signals and wait for the exit.
//
//   PtyRun run({QUINDORA_BINARY});                 // 80x25, LANG=C.UTF-8, TERM=xterm
//   ASSERT_TRUE(run.wait_for_text("Quindorall"));  // waits up to 5 s for the screen
//   run.send("\r");                                // bytes as the keyboard sends them
//   EXPECT_EQ(run.screen_text(6), "...");          // row 6, trailing blanks trimmed
//   EXPECT_EQ(run.cell(1, 1).back, kAnsiOfPc[kGreen]);
//   ExitStatus st = run.wait_exit();               // waits up to 10 s, kills after that
//   EXPECT_EQ(st.shell_status(), 0);
//
// Also run_with_pipes(), for a run with standard input and output on pipes, no terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/virtual_terminal.h"

namespace quindora::testing {

struct ExitStatus {
  bool exited = false;     // returned from main or called exit
  int code = -1;           // its exit code
  int signal = 0;          // otherwise the signal that ended it
  bool timed_out = false;  // it was still running at the deadline and was killed
  // The value a shell's $? shows: the code, or 128 plus the signal.
  int shell_status() const { return exited ? code : 128 + signal; }
};

// Environment of a child: the test's own, with LC_ALL and LC_CTYPE removed and
// LANG=C.UTF-8, TERM=xterm-256color and QUINDORA_COLOURS=16 set (the terminal's own 16
// colours, which kAnsiOfPc names) and the variables by which terminals name themselves
// (XTERM_VERSION, VTE_VERSION, ...) removed, then `overrides` applied: "NAME=value" sets
// a variable, a bare "NAME" removes it.
std::vector<std::string> child_environment(const std::vector<std::string>& overrides);

class PtyRun {
 public:
  struct Options {
    int cols = 80;
    int rows = 25;
    std::vector<std::string> env = {};  // see child_environment
    std::string cwd = {};               // empty: the test's working directory
    // The emulated terminal answers what the program asks of it (cursor-position
    // reports), as a real one does; false makes a terminal that never answers.
    bool answers = true;
    // Capability requests (XTGETTCAP: ESC P + q NAME ST, the name in hexadecimal), which
    // libvterm does not answer: when set, answered as xterm does, from this table of
    // names and values ("" for a flag), and a name it lacks as unknown.
    std::optional<std::map<std::string, std::string>> capabilities = {};
    // Started as a background job (`program &`): the shell's group keeps the terminal.
    bool background = false;
    // The terminal takes scrollback lines back when it grows, as xterm does
    // (VirtualTerminal::set_pulls_back_on_grow).
    bool pulls_back_on_grow = false;
  };

  // `args[0]` is the program's path. Throws std::runtime_error when it cannot start.
  PtyRun(std::vector<std::string> args, const Options& options);
  explicit PtyRun(std::vector<std::string> args) : PtyRun(std::move(args), Options{}) {}
  ~PtyRun();  // kills the program if it still runs
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Bytes typed on the keyboard.
  void send(std::string_view bytes);

  // Reads what the program wrote, waiting up to `timeout_ms` for the first byte.
  // True when something arrived.
  bool pump(int timeout_ms = 0);
  // Waits until `ready()` holds (checked after every read) or the time runs out or the
  // program ended and wrote nothing more. Returns `ready()`.
  bool wait_until(const std::function<bool()>& ready, int timeout_ms = 5000);
  bool wait_for_text(std::string_view text, int timeout_ms = 5000);
  // Waits until the program put the terminal in raw mode, which it does when it first
  // reads a key: bytes sent before that meet the terminal's line editing and signals.
  bool wait_for_raw_mode(int timeout_ms = 5000);
  // Waits until nothing arrived for `quiet_ms` (at most `timeout_ms`).
  void settle(int quiet_ms = 150, int timeout_ms = 5000);

  // The screen, 1-based, column first.
  std::string screen_text(int row) const { return term_.row_text(row); }
  TermCell cell(int x, int y) const { return term_.cell(x, y); }
  int cursor_x() const { return term_.cursor_x(); }
  int cursor_y() const { return term_.cursor_y(); }
  const VirtualTerminal& terminal() const { return term_; }
  // Bytes fed straight to the emulated terminal, as another program (the shell) would
  // write them after this one ended.
  void feed_terminal(std::string_view bytes) { term_.feed(bytes); }
  // Every byte the program wrote so far.
  const std::string& output() const { return output_; }

  // Changes the terminal's size; the program gets SIGWINCH.
  void resize(int cols, int rows);
  void kill(int sig);
  pid_t pid() const { return pid_; }
  bool running();
  // True while the program is stopped (SIGTSTP, SIGSTOP).
  bool stopped() const;

  // The terminal's settings now, as `stty -g` would read them in the program's terminal,
  // and as they were before the program started.
  termios terminal_settings() const;
  const termios& initial_settings() const { return initial_; }
  // Changes them from outside, as `stty` in another shell of the terminal would.
  void set_terminal_settings(const termios& settings);

  // Stops or restarts the terminal's output, as Ctrl-S and Ctrl-Q or tcflow() do.
  void set_output_flow(bool on);
  // Input that waits in the terminal for whoever reads next (the shell, once the program
  // ended): complete lines only, since the terminal edits lines. Taken, not just looked at.
  std::string take_pending_input();

  // Waits for the end, reading what the program writes meanwhile.
  ExitStatus wait_exit(int timeout_ms = 10000);

 private:
  bool poll_status(int timeout_ms);

  VirtualTerminal term_;
  void take_output(std::string_view bytes);
  void show(std::string_view bytes);
  void answer_capability(std::string_view hex_name);

  bool answers_ = true;
  std::optional<std::map<std::string, std::string>> capabilities_;
  std::string unanswered_;  // the start of a capability request whose end has not come
  termios initial_{};
  std::string output_;
  int master_ = -1;
  int slave_ = -1;
  int status_pipe_ = -1;  // the job's wait status arrives here
  pid_t pid_ = -1;        // the program
  pid_t leader_ = -1;     // the session leader that waits for it
  bool ended_ = false;
  ExitStatus status_{};
};

// The parts of two terminal settings that `stty -g` shows are the same.
bool same_settings(const termios& a, const termios& b);

// Raw mode, as the program sets it to read keys: no line editing, no echo.
bool raw_mode(const termios& settings);
// Waits (at most `timeout_ms`) until the terminal on `fd` is in raw mode; true when it is.
bool wait_for_raw_mode(int fd, int timeout_ms = 5000);

struct PipeResult {
  std::string out;
  std::string err;
  ExitStatus status;
};

// Runs `args` without a terminal: `input` on standard input (then its end), standard
// output and error collected. Kills it after `timeout_ms`.
PipeResult run_with_pipes(const std::vector<std::string>& args, std::string_view input,
                          const std::vector<std::string>& env = {}, int timeout_ms = 10000);

// Runs the built program with `args` (its own name not among them) as run_with_pipes does.
PipeResult run_quindora(const std::vector<std::string>& args, std::string_view input = "",
                        const std::vector<std::string>& env = {}, int timeout_ms = 60000);

// The JOBS setting for a build that a test runs: the suite's own JOBS, else a few jobs
// only, since other tests run beside it.
std::string nested_build_jobs();

// Starts `args` in a session of its own, standard input on `in_fd` (-1: /dev/null) and
// standard output and error on the given descriptors; the caller waits for it.
pid_t start(const std::vector<std::string>& args, int out_fd, int err_fd,
            const std::vector<std::string>& env = {}, int in_fd = -1);

// How a started process ended; after 20 seconds it is killed.
ExitStatus wait_status(pid_t pid);
// Its exit code, or -1 after a signal or 20 seconds.
int wait_code(pid_t pid);

}  // namespace quindora::testing
