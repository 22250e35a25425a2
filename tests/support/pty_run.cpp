/*
 * Starts programs with fork and execve, on a pseudo-terminal or on three pipes, and gathers what
 * they write and how they end. On a pseudo-terminal a session leader forks the program and reports
 * first its pid, then its wait status, through a pipe. The test process keeps the master side for
 * keys and output, and the slave side to read and set the terminal's state. The program's output
 * is read only inside pump, which the waits and a blocked send call; each chunk goes through
 * take_output to the emulated terminal, whose answers go back as input.
 */
#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "system/write_all.h"

extern char** environ;

namespace quindora::testing {

namespace {

// Deadlines are computed on the steady clock, so a change of the system time neither shortens nor
// stretches a wait.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Without a '=' the find gives npos and the whole entry is the name, so a bare "LC_ALL" names
// itself.
std::string name_of(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Old entries of the same name go first, so a name set here never stands twice. "LANG=C.UTF-8"
// replaces LANG, "LANG=" leaves it set but empty, and a bare "LANG" only removes it.
void set_entry(std::vector<std::string>& env, const std::string& entry) {
  const std::string name = name_of(entry);
  std::erase_if(env, [&](const std::string& e) { return name_of(e) == name; });
  if (entry.find('=') != std::string::npos) env.push_back(entry);
}

// argv or envp for execve: pointers into `strings`, which must outlive them.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  std::transform(strings.begin(), strings.end(), std::back_inserter(out),
                 [](std::string& s) { return s.data(); });
  // execve finds the end of either list by this null pointer.
  out.push_back(nullptr);
  return out;
}

// In a child before execve: every signal back to its default and none blocked, since the
// test process may have changed them.
void default_signals() {
  // Ignored signals and the blocked mask survive execve; the SIGPIPE that run_with_pipes ignores
  // would otherwise stay ignored in the program. The calls for SIGKILL and SIGSTOP fail and change
  // nothing.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The limit passes through fork and execve, so setting it in the session leader covers the program
// too.
void no_core_files() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// A pipe may deliver fewer bytes than asked, hence the loop. False means the end or an error came
// before `size` bytes, and `data` may then be partly filled.
bool read_fully(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Exit code 3 gives exited and code 3; death by SIGKILL gives signal 9 and leaves code at -1. The
// result's timed_out is false, so callers that set it earlier must carry it over.
ExitStatus decode(int status) {
  ExitStatus st;
  if (WIFEXITED(status)) {
    st.exited = true;
    st.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    st.signal = WTERMSIG(status);
  }
  return st;
}

}  // namespace

std::vector<std::string> child_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  // LC_ALL and LC_CTYPE take precedence over LANG, so LANG=C.UTF-8 counts only once both are gone.
  set_entry(env, "LC_ALL");
  set_entry(env, "LC_CTYPE");
  set_entry(env, "LANG=C.UTF-8");
  set_entry(env, "TERM=xterm-256color");
  set_entry(env, "QUINDORA_COLOURS=16");
  // The variables by which the test's own terminal names itself would choose colours for
  // the emulated one: a test sets them where it means them.
  for (const char* named : {"XTERM_VERSION", "VTE_VERSION", "KITTY_WINDOW_ID", "WT_SESSION",
                            "TERM_PROGRAM", "STY"})
    set_entry(env, named);
  // Overrides come last so that they win over the defaults set above.
  for (const std::string& o : overrides) set_entry(env, o);
  return env;
}

// The program runs as the foreground job of a session whose leader waits for it, as under
// a shell: its process group is not orphaned, so stop signals stop it, and the leader
// reports its pid and then its wait status through a pipe.
PtyRun::PtyRun(std::vector<std::string> args, const Options& options)
    : term_(options.cols, options.rows),
      answers_(options.answers),
      capabilities_(options.capabilities) {
  term_.set_pulls_back_on_grow(options.pulls_back_on_grow);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.cols);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error("openpty failed");
  // Taken before the fork, so the program cannot have changed anything yet.
  tcgetattr(slave_, &initial_);
  // The program gets the terminal only as descriptors 0 to 2: dup2 copies do not inherit the
  // close-on-exec flag.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that pump can read until nothing is left and send can turn to reading when
  // the input queue is full.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  int info[2];
  if (pipe2(info, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  const std::string cwd = options.cwd;
  const bool background = options.background;

  leader_ = fork();
  if (leader_ < 0) throw std::runtime_error("fork failed");
  if (leader_ == 0) {
    close(info[0]);
    close(master_);
    // The order matters: only a session leader without a controlling terminal can take one, and
    // setsid makes it that.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    no_core_files();
    const pid_t job = fork();
    if (job < 0) _exit(1);
    if (job == 0) {
      // The leader makes the same call below. Whichever process runs first, the group exists
      // before the program takes the terminal and before its pid is reported.
      setpgid(0, 0);
      if (!background) {
        // Taking the terminal from the background needs SIGTTOU held off.
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave_, getpid());
      }
      // Comes after tcsetpgrp because it also undoes the ignoring of SIGTTOU.
      default_signals();
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(job, job);
    close(slave_);
    write_all(info[1], &job, sizeof job);
    int status = 0;
    // Without WUNTRACED a stopped job is not reported, so the status sent below always means that
    // it ended.
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    write_all(info[1], &status, sizeof status);
    _exit(0);
  }
  // With its own write end closed, the test sees the end of the pipe if the leader dies, instead
  // of waiting forever.
  close(info[1]);
  status_pipe_ = info[0];
  if (!read_fully(status_pipe_, &pid_, sizeof pid_) || pid_ <= 0)
    throw std::runtime_error("the program did not start");
}

PtyRun::~PtyRun() {
  // Once ended_ is set the leader has reaped the program, and its pid may belong to another
  // process.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::kill(pid_, SIGCONT);
  }
  // The leader exits only after the program does, so this wait must follow the kill.
  if (leader_ > 0) {
    int status;
    while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(status_pipe_);
  close(master_);
  close(slave_);
}

void PtyRun::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(10);  // the program is not reading yet; keep its output flowing meanwhile
    } else {
      return;
    }
  }
}

// Only the first byte is waited for; after that the loop takes what is there until a read would
// block, ends or fails.
bool PtyRun::pump(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  bool got = false;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    got = true;
    output_.append(buf, static_cast<size_t>(n));
    take_output(std::string_view(buf, static_cast<size_t>(n)));
  }
  return got;
}

// The program's bytes to the emulated terminal, the capability requests answered on the
// way in their place, so that all answers go back in the order asked.
void PtyRun::take_output(std::string_view bytes) {
  if (!capabilities_) {
    show(bytes);
    return;
  }
  constexpr std::string_view kRequest = "\x1bP+q", kEnd = "\x1b\\";
  // A request may be split between reads, so the part held back last time goes in front of the new
  // bytes.
  const std::string pending = unanswered_ + std::string(bytes);
  unanswered_.clear();
  size_t at = 0;
  while (at < pending.size()) {
    const size_t request = pending.find(kRequest, at);
    if (request == std::string::npos) {
      // A request cut off inside its first bytes waits for the rest.
      size_t keep = std::min(kRequest.size() - 1, pending.size() - at);
      // Looks for the longest tail that could begin a request. For "ab" ESC "P" it tries three
      // bytes, which do not match, then two, which do: "ab" is shown and ESC "P" is held.
      while (keep > 0 && pending.compare(pending.size() - keep, keep, kRequest, 0, keep) != 0)
        --keep;
      show(std::string_view(pending).substr(at, pending.size() - at - keep));
      unanswered_ = pending.substr(pending.size() - keep);
      return;
    }
    show(std::string_view(pending).substr(at, request - at));
    const size_t end = pending.find(kEnd, request);
    if (end == std::string::npos) {
      unanswered_ = pending.substr(request);
      return;
    }
    answer_capability(std::string_view(pending).substr(request + kRequest.size(),
                                                       end - request - kRequest.size()));
    at = end + kEnd.size();
  }
}

void PtyRun::show(std::string_view bytes) {
  term_.feed(bytes);
  const std::string answers = term_.take_answers();
  if (answers_ && !answers.empty()) write_all(master_, answers.data(), answers.size());
}

// The reply repeats the name in hexadecimal as it was asked. With "Co" set to "256", the request
// 436f gets 1+r436f=323536; a flag gets no '=' part, and an unknown name gets 0+r436f. Needs
// capabilities_ to be set, which take_output checks first.
void PtyRun::answer_capability(std::string_view hex_name) {
  std::string name;
  for (size_t i = 0; i + 1 < hex_name.size(); i += 2)
    name += static_cast<char>(std::stoi(std::string(hex_name.substr(i, 2)), nullptr, 16));
  const auto known = capabilities_->find(name);
  std::string reply = "\x1bP";
  reply += known == capabilities_->end() ? "0+r" : "1+r";
  reply += hex_name;
  if (known != capabilities_->end() && !known->second.empty()) {
    reply += '=';
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char ch : known->second) {
      reply += kDigits[static_cast<unsigned char>(ch) >> 4];
      reply += kDigits[static_cast<unsigned char>(ch) & 15];
    }
  }
  reply += "\x1b\\";
  write_all(master_, reply.data(), reply.size());
}

bool PtyRun::wait_until(const std::function<bool()>& ready, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  while (!ready()) {
    // The condition is tested before the time, so even a timeout of 0 checks it once.
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    // Slices of at most 20 ms let conditions that do not depend on output, such as raw mode, be
    // checked again soon. The program may write its last bytes between the silent pump and its
    // end, so one more pump collects them.
    if (!pump(static_cast<int>(std::min<int64_t>(left, 20))) && !running()) {
      pump(0);
      return ready();
    }
  }
  return true;
}

bool PtyRun::wait_for_text(std::string_view text, int timeout_ms) {
  return wait_until([&] { return term_.shows(text); }, timeout_ms);
}

PipeResult run_quindora(const std::vector<std::string>& args, std::string_view input,
                        const std::vector<std::string>& env, int timeout_ms) {
  std::vector<std::string> all = {QUINDORA_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return run_with_pipes(all, input, env, timeout_ms);
}

// An unset and an empty JOBS both give "JOBS=4".
std::string nested_build_jobs() {
  const char* jobs = std::getenv("JOBS");
  return std::string("JOBS=") + (jobs != nullptr && *jobs != '\0' ? jobs : "4");
}

bool PtyRun::wait_for_raw_mode(int timeout_ms) {
  return wait_until([&] { return raw_mode(terminal_settings()); }, timeout_ms);
}

// Both flags must be off: a password prompt that only turns echo off is not raw mode.
bool raw_mode(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO)) == 0;
}

// Works on a bare descriptor with no output to pump, so it sleeps between looks. A failed
// tcgetattr counts as not yet raw.
bool wait_for_raw_mode(int fd, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  termios now{};
  while (tcgetattr(fd, &now) != 0 || !raw_mode(now)) {
    if (now_ms() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void PtyRun::settle(int quiet_ms, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  // A pump that returns false has seen `quiet_ms` of silence. The deadline is checked only between
  // pumps, so the last one may run past it.
  while (now_ms() < deadline && pump(quiet_ms)) {
  }
}

void PtyRun::resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  term_.resize(cols, rows);
  // The kernel sends SIGWINCH to the terminal's foreground group, and only if the size really
  // changed.
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyRun::kill(int sig) {
  if (!ended_ && pid_ > 0) ::kill(pid_, sig);
}

// A stopped program still counts as running, since no status has come from the leader.
bool PtyRun::running() {
  return !poll_status(0);
}

bool PtyRun::stopped() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name_end = all.rfind(')');  // the state follows the name in parentheses
  // Searching from the end copes with a ')' inside the name: in "12 (a) b) T 1" the last one is
  // found and the state is two characters on.
  return name_end != std::string::npos && name_end + 2 < all.size() && all[name_end + 2] == 'T';
}

void PtyRun::set_terminal_settings(const termios& settings) {
  tcsetattr(slave_, TCSANOW, &settings);
}

void PtyRun::set_output_flow(bool on) {
  tcflow(slave_, on ? TCOON : TCOOFF);
}

std::string PtyRun::take_pending_input() {
  std::string input;
  pollfd p{slave_, POLLIN, 0};
  char buf[4096];
  // While the terminal edits lines, poll reports input only once a line is complete. Polling
  // before each read also keeps the blocking slave side from hanging the test.
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(slave_, buf, sizeof buf);
    if (n <= 0) break;
    input.append(buf, static_cast<size_t>(n));
  }
  return input;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Works after the program ended too, because the test holds the slave side open.
termios PtyRun::terminal_settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

// True once the job's status is known.
bool PtyRun::poll_status(int timeout_ms) {
  if (ended_) return true;
  pollfd p{status_pipe_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  int status = 0;
  // If the leader died without reporting, the pipe is at its end: the run counts as ended and
  // status_ keeps its earlier values.
  if (read_fully(status_pipe_, &status, sizeof status)) {
    // decode returns a fresh status, which would wipe the mark that wait_exit sets before its
    // kill.
    const bool timed_out = status_.timed_out;
    status_ = decode(status);
    status_.timed_out = timed_out;
  }
  ended_ = true;
  return true;
}

ExitStatus PtyRun::wait_exit(int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  while (!poll_status(0)) {
    if (now_ms() >= deadline) {
      status_.timed_out = true;
      ::kill(pid_, SIGKILL);
      ::kill(pid_, SIGCONT);
      poll_status(-1);
      break;
    }
    // Reading goes on during the wait, since a program blocked on a full terminal buffer would
    // never exit.
    pump(10);
  }
  // Output may still be queued after the end; it is read until 20 ms pass without any.
  while (pump(20)) {
  }
  return status_;
}

PipeResult run_with_pipes(const std::vector<std::string>& args, std::string_view input,
                          const std::vector<std::string>& env_overrides, int timeout_ms) {
  // A program that ends before reading all its input must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> strings = args;
  std::vector<std::string> env = child_environment(env_overrides);
  std::vector<char*> argv = pointers(strings);
  std::vector<char*> envp = pointers(env);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();  // no controlling terminal at all
    no_core_files();
    default_signals();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Copies of the child's ends left open here would keep its outputs from ever reaching their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of a large input could wait on a child that itself waits for its output to be
  // read.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  PipeResult result;
  int to_child = in[1];
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  const int64_t deadline = now_ms() + timeout_ms;
  int open_outputs = 2;
  // Ends when both outputs are closed, not when the program exits, so a descendant still holding
  // one prolongs the loop.
  while (open_outputs > 0) {
    const int64_t left = deadline - now_ms();
    if (left <= 0) {
      result.status.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (::poll(p, to_child >= 0 ? 3 : 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may show POLLHUP without POLLIN; it must still be read to find its end.
      // Outputs already finished have -1 here, which poll skips.
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(i == 0 ? out[0] : err[0]);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_outputs;
      }
    }
    if (to_child >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(to_child, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      // Closing after the last byte gives the child its end of input. An error such as EPIPE means
      // nobody reads any more, so the rest is dropped.
      if (input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  if (out[0] >= 0) close(out[0]);
  if (err[0] >= 0) close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool timed_out = result.status.timed_out;
  result.status = decode(status);
  result.status.timed_out = timed_out;
  return result;
}

// Returns right after the fork, or -1 if that failed. A program that cannot be executed shows up
// only later, as exit code 127.
pid_t start(const std::vector<std::string>& args, int out_fd, int err_fd,
            const std::vector<std::string>& env, int in_fd) {
  std::vector<std::string> strings = args;
  std::vector<std::string> environment = child_environment(env);
  std::vector<char*> argv, envp;
  for (std::string& s : strings) argv.push_back(s.data());
  for (std::string& s : environment) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    default_signals();  // as a shell starts a program, whatever the test ignores
    dup2(in_fd >= 0 ? in_fd : open("/dev/null", O_RDWR), 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

ExitStatus wait_status(pid_t pid) {
  ExitStatus result;
  int status = 0;
  // 20000 looks with a pause of 1 ms between them make up the 20 seconds; WNOHANG lets each return
  // at once while the process runs.
  for (int i = 0; i < 20000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.exited = WIFEXITED(status);
      result.code = result.exited ? WEXITSTATUS(status) : -1;
      result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return result;
    }
    usleep(1000);
  }
  kill(pid, SIGKILL);
  // Reaps the killed process so that no zombie stays. The result is set by hand, so shell_status
  // gives 128 + 9 = 137.
  waitpid(pid, &status, 0);
  result.timed_out = true;
  result.signal = SIGKILL;
  return result;
}

int wait_code(pid_t pid) {
  const ExitStatus status = wait_status(pid);
  return status.exited && !status.timed_out ? status.code : -1;
}

}  // namespace quindora::testing
