#include "system/terminal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "system/incomplete_output.h"
#include "system/posix/signals.h"
#include "system/posix/terminal_settings.h"

namespace quindora::terminal_guard {

namespace {

// Everything a handler reads lives here: plain static storage, flags it can trust.
// The restore bytes have two buffers: the program fills the one not in use and then
// switches, so a handler never reads a half-written string.
constexpr size_t kRestoreMax = 256;
char g_restore[2][kRestoreMax];
volatile sig_atomic_t g_restore_len[2] = {0, 0};
volatile sig_atomic_t g_restore_active = 0;
volatile sig_atomic_t g_out_fd = -1;
// The terminals (or pipes) of the restore bytes and of standard error opened once more,
// without blocking, so that a handler's writes give up on a terminal that takes no output
// (Ctrl-S) or a full pipe instead of waiting for it. -1: none (neither, or it could not be
// opened).
volatile sig_atomic_t g_out_quick = -1;
volatile sig_atomic_t g_out_quick_of = -1;  // the descriptor g_out_quick stands for
volatile sig_atomic_t g_err_quick = -1;

termios g_saved{};
termios g_raw{};
volatile sig_atomic_t g_in_fd = -1;
volatile sig_atomic_t g_raw_on = 0;
// Set once a handler (or std::terminate) has handed the terminal back; from then on no
// thread writes to it. g_writer is the thread writing a frame at the moment, or 0.
std::atomic<int> g_restored{0};
std::atomic<pid_t> g_writer{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");
// How long a handler lets another thread finish the frame it is writing, and how long all
// its writes may take together: the program ends within this time whatever the terminal does.
constexpr long kWriterGraceNs = 200'000'000;
constexpr long kOutputBudgetNs = 500'000'000;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
int g_wake[2] = {-1, -1};

void (*volatile g_cleanup)() = nullptr;
bool g_installed = false;
std::terminate_handler g_previous_terminate = nullptr;

// The faults, raised on the thread that faults, and the abort of std::terminate.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A write to a pipe or socket that nobody reads fails with EPIPE instead.
constexpr int kIgnoredSignals[] = {SIGPIPE};

// What was there before install(), put back by uninstall().
struct sigaction g_previous[NSIG];
stack_t g_previous_stack{};

// Room for the crash handler when the fault is a stack overflow.
alignas(16) char g_alt_stack[64 * 1024];

long long monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// True when `fd` takes more output before `deadline`.
bool writable_before(int fd, long long deadline) {
  const long long left = deadline - monotonic_ns();
  if (left <= 0) return false;
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, static_cast<int>(left / 1'000'000) + 1) > 0 && (p.revents & POLLOUT) != 0;
}

// Writes what `fd` takes before `deadline`, through `quick` (the same file without
// blocking) when there is one. Without it, only what `fd` says it takes at once.
void write_before(int fd, int quick, const char* data, size_t size, long long deadline) {
  const int target = quick >= 0 ? quick : fd;
  while (size > 0) {
    if (quick < 0 && !writable_before(fd, deadline)) return;
    const ssize_t n = ::write(target, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (monotonic_ns() >= deadline) return;
    } else if (n < 0 && errno == EAGAIN) {
      if (!writable_before(target, deadline)) return;
    } else {
      return;
    }
  }
}

// The line that says why the program ends: tried once, after whatever time the restore
// took, and never waiting: through standard error opened without blocking, or, where it
// could not be, only when standard error says it takes output now.
void say_once(const char* line) {
  int target = g_err_quick;
  if (target < 0) {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
    target = STDERR_FILENO;
  }
  const ssize_t ignored = ::write(target, line, std::strlen(line));
  (void)ignored;
}

bool is_pipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// A terminal's or a pipe's own descriptor without blocking; -1 when `fd` is neither or the
// system cannot open it again.
int open_without_blocking(int fd) {
  if (fd < 0 || (isatty(fd) == 0 && !is_pipe(fd))) return -1;
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void close_quick(volatile sig_atomic_t& quick) {
  const int fd = quick;
  quick = -1;
  if (fd >= 0) ::close(fd);
}

// Only the terminal's foreground job may change its settings: from the background the
// terminal is the shell's, and trying would stop the program (SIGTTOU). A descriptor
// that is not the controlling terminal is under no job control.
bool may_change_settings(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 ? errno == ENOTTY : group == getpgrp();
}

void wake() {
  if (g_wake[1] < 0) return;
  const char byte = 1;
  const ssize_t ignored = ::write(g_wake[1], &byte, 1);  // a full pipe is awake already
  (void)ignored;
}

void drain_wake() {
  if (g_wake[0] < 0) return;
  char buf[64];
  while (::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process by `sig` with its default action, as if nothing had caught it.
[[noreturn]] void die_by(int sig) {
  signal(sig, SIG_DFL);
  unblock(sig);
  // To this very thread, where a fault's signal must come: sent to the process, it could go
  // to another thread while this one went on to the exit below.
  pthread_kill(pthread_self(), sig);
  _exit(128 + sig);  // only if the default action did not end the process
}

void restore_before(long long deadline);

[[noreturn]] void end_by(int sig, const char* line) {
  const long long deadline = monotonic_ns() + kOutputBudgetNs;
  restore_before(deadline);
  if (g_cleanup != nullptr) g_cleanup();
  say_once(line);
  die_by(sig);
}

void on_end_signal(int sig) {
  end_by(sig, incomplete_output::written()
                  ? "quindora: interrupted, but the destination was already written\n"
                  : "quindora: interrupted\n");
}

void on_crash_signal(int sig) {
  end_by(sig, "quindora: internal error\n");
}

// `hold_ttou`: SIGTTOU waits while the handler runs, so that its writes from the
// background go out instead of stopping the program on its way out.
void set_handler(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr,
                 bool hold_ttou = false);

void raw_again() {
  if (g_raw_on && g_in_fd >= 0) tcsetattr(g_in_fd, TCSANOW, &g_raw);
}

// Continued after a stop: the terminal is the program's again, and the device repaints it
// whole when it takes the resume.
void take_terminal_back() {
  raw_again();
  g_restored = 0;
  g_resumed = 1;
  wake();
}

void on_stop(int /*sig*/) {
  const int saved_errno = errno;
  restore_terminal();
  signal(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  kill(getpid(), SIGTSTP);  // stops here until SIGCONT
  set_handler(SIGTSTP, on_stop, SA_RESTART);
  take_terminal_back();
  errno = saved_errno;
}

void on_continue(int /*sig*/) {
  const int saved_errno = errno;
  // Stopped by SIGSTOP, which nothing can catch, the shell may have reset the terminal.
  take_terminal_back();
  errno = saved_errno;
}

void on_resize(int /*sig*/) {
  const int saved_errno = errno;
  g_resized = 1;
  wake();
  errno = saved_errno;
}

void set_handler(int sig, void (*handler)(int), int flags, struct sigaction* previous,
                 bool hold_ttou) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  // Ending signals wait while another handler runs, so restore and cleanup run once.
  for_each_ending_signal([&](int s) { sigaddset(&sa.sa_mask, s); });
  sigaddset(&sa.sa_mask, SIGTSTP);
  if (hold_ttou) sigaddset(&sa.sa_mask, SIGTTOU);
  sigaction(sig, &sa, previous);
}

[[noreturn]] void on_terminate() {
  restore_terminal();
  if (g_previous_terminate != nullptr) g_previous_terminate();  // tells what was thrown
  std::abort();
}

// A frame that another thread is writing goes out whole before the restore bytes follow
// it; a terminal that takes no more output does not keep the handler waiting for long.
void let_other_writer_finish(long long deadline) {
  const pid_t self = gettid();
  const long long until = std::min(monotonic_ns() + kWriterGraceNs, deadline);
  const timespec tick{0, 1'000'000};
  for (;;) {
    const pid_t writer = g_writer.load();
    if (writer == 0 || writer == self || monotonic_ns() >= until) return;
    nanosleep(&tick, nullptr);
  }
}

void restore_before(long long deadline) {
  if (g_restored.exchange(1) != 0) return;
  let_other_writer_finish(deadline);
  if (g_raw_on && g_in_fd >= 0 && may_change_settings(g_in_fd))
    tcsetattr(g_in_fd, TCSANOW, &g_saved);
  const int active = g_restore_active;
  if (g_out_fd >= 0 && g_restore_len[active] > 0)
    write_before(g_out_fd, g_out_fd == g_out_quick_of ? g_out_quick : -1, g_restore[active],
                 static_cast<size_t>(g_restore_len[active]), deadline);
}

}  // namespace

bool begin_output() {
  g_writer.store(gettid());
  if (g_restored.load() == 0) return true;
  g_writer.store(0);
  return false;
}

void end_output() {
  g_writer.store(0);
}

void restore_terminal() {
  restore_before(monotonic_ns() + kOutputBudgetNs);
}

bool owns_terminal(int fd) {
  return may_change_settings(fd);
}

void install(void (*cleanup)()) {
  if (g_installed) uninstall();
  g_cleanup = cleanup;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, &g_previous_stack);
  g_err_quick = open_without_blocking(STDERR_FILENO);
  for_each_ending_signal(
      [](int sig) { set_handler(sig, on_end_signal, 0, &g_previous[sig], true); });
  for (int sig : kCrashSignals)
    set_handler(sig, on_crash_signal, SA_ONSTACK, &g_previous[sig], true);
  for (int sig : kIgnoredSignals) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(sig, &ignore, &g_previous[sig]);
  }
  set_handler(SIGTSTP, on_stop, SA_RESTART, &g_previous[SIGTSTP]);
  set_handler(SIGCONT, on_continue, SA_RESTART, &g_previous[SIGCONT]);
  set_handler(SIGWINCH, on_resize, SA_RESTART, &g_previous[SIGWINCH]);
  g_previous_terminate = std::set_terminate(on_terminate);
  g_installed = true;
}

void uninstall() {
  if (!g_installed) return;
  for_each_ending_signal([](int sig) { sigaction(sig, &g_previous[sig], nullptr); });
  for (int sig : kCrashSignals) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kIgnoredSignals) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kJobSignals) sigaction(sig, &g_previous[sig], nullptr);
  std::set_terminate(g_previous_terminate);
  sigaltstack(&g_previous_stack, nullptr);
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  set_terminal_settings(-1, nullptr, nullptr);
  set_restore_bytes(-1, {});
  g_out_quick_of = -1;
  close_quick(g_out_quick);
  close_quick(g_err_quick);
  g_cleanup = nullptr;
  g_resized = 0;
  g_resumed = 0;
  g_restored = 0;
  g_installed = false;
}

void set_terminal_settings(int fd, const termios* saved, const termios* raw) {
  // Off first, so that a handler never pairs a descriptor with settings half copied.
  g_raw_on = 0;
  g_in_fd = -1;
  if (fd < 0 || saved == nullptr) return;
  g_saved = *saved;
  if (raw != nullptr) g_raw = *raw;
  g_in_fd = fd;
  g_raw_on = raw != nullptr ? 1 : 0;
  g_restored = 0;
}

void set_restore_bytes(int fd, std::string_view bytes) {
  // Opened once for the terminal the frames go to; a handler sees the pair change only
  // from none to the new one.
  if (fd >= 0 && fd != g_out_quick_of) {
    g_out_quick_of = -1;
    close_quick(g_out_quick);
    g_out_quick = open_without_blocking(fd);
    g_out_quick_of = fd;
  }
  const int next = 1 - g_restore_active;
  const size_t n = bytes.size() < kRestoreMax ? bytes.size() : kRestoreMax;
  std::copy_n(bytes.begin(), n, g_restore[next]);
  g_restore_len[next] = static_cast<sig_atomic_t>(n);
  g_out_fd = fd;
  g_restore_active = next;
}

void set_console_cursor(int, unsigned long, bool) {}

int wake_fd() {
  return g_wake[0];
}

// The wake-up is read only when a flag is set (a read that finds nothing costs a system
// call on every frame), and after the flag is cleared: a signal in between sets its flag
// again, so none is lost, and no wake-up outlives every flag, which would make each wait
// return at once.
bool take_resized() {
  if (!g_resized) return false;
  g_resized = 0;
  drain_wake();
  return true;
}

bool take_resumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  drain_wake();
  return true;
}

}  // namespace quindora::terminal_guard
