#include "console/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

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
// How long a handler lets another thread finish the frame it is writing.
constexpr long kWriterGraceNs = 200'000'000;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
int g_wake[2] = {-1, -1};

void (*volatile g_cleanup)() = nullptr;
bool g_installed = false;
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What was there before install(), put back by uninstall().
struct sigaction g_previous[NSIG];
stack_t g_previous_stack{};

// Room for the crash handler when the fault is a stack overflow.
alignas(16) char g_alt_stack[64 * 1024];

void write_fd(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void say(const char* line) {
  write_fd(STDERR_FILENO, line, std::strlen(line));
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
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process by `sig` with its default action, as if nothing had caught it.
[[noreturn]] void die_by(int sig) {
  signal(sig, SIG_DFL);
  unblock(sig);
  kill(getpid(), sig);
  _exit(128 + sig);  // only if the default action did not end the process
}

void on_end_signal(int sig) {
  restore_terminal();
  if (g_cleanup != nullptr) g_cleanup();
  say("quindora: interrupted\n");
  die_by(sig);
}

void on_crash_signal(int sig) {
  restore_terminal();
  if (g_cleanup != nullptr) g_cleanup();
  say("quindora: internal error\n");
  die_by(sig);
}

void set_handler(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr);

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

void set_handler(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  // Ending signals wait while another handler runs, so restore and cleanup run once.
  for (int s : kEndSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGTSTP);
  sigaction(sig, &sa, previous);
}

[[noreturn]] void on_terminate() {
  restore_terminal();
  if (g_previous_terminate != nullptr) g_previous_terminate();  // tells what was thrown
  std::abort();
}

long long monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A frame that another thread is writing goes out whole before the restore bytes follow
// it; a terminal that takes no more output does not keep the handler waiting for long.
void let_other_writer_finish() {
  const pid_t self = gettid();
  const long long until = monotonic_ns() + kWriterGraceNs;
  const timespec tick{0, 1'000'000};
  for (;;) {
    const pid_t writer = g_writer.load();
    if (writer == 0 || writer == self || monotonic_ns() >= until) return;
    nanosleep(&tick, nullptr);
  }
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
  if (g_restored.exchange(1) != 0) return;
  let_other_writer_finish();
  if (g_raw_on && g_in_fd >= 0) tcsetattr(g_in_fd, TCSANOW, &g_saved);
  const int active = g_restore_active;
  if (g_out_fd >= 0 && g_restore_len[active] > 0)
    write_fd(g_out_fd, g_restore[active], static_cast<size_t>(g_restore_len[active]));
}

void install(void (*cleanup)()) {
  if (g_installed) uninstall();
  g_cleanup = cleanup;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, &g_previous_stack);
  for (int sig : kEndSignals) set_handler(sig, on_end_signal, 0, &g_previous[sig]);
  for (int sig : kCrashSignals) set_handler(sig, on_crash_signal, SA_ONSTACK, &g_previous[sig]);
  set_handler(SIGTSTP, on_stop, SA_RESTART, &g_previous[SIGTSTP]);
  set_handler(SIGCONT, on_continue, SA_RESTART, &g_previous[SIGCONT]);
  set_handler(SIGWINCH, on_resize, SA_RESTART, &g_previous[SIGWINCH]);
  g_previous_terminate = std::set_terminate(on_terminate);
  g_installed = true;
}

void uninstall() {
  if (!g_installed) return;
  for (int sig : kEndSignals) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kOtherSignals) sigaction(sig, &g_previous[sig], nullptr);
  std::set_terminate(g_previous_terminate);
  sigaltstack(&g_previous_stack, nullptr);
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  set_terminal_settings(-1, nullptr, nullptr);
  set_restore_bytes(-1, {});
  g_cleanup = nullptr;
  g_resized = 0;
  g_resumed = 0;
  g_restored = 0;
  g_installed = false;
}

bool installed() {
  return g_installed;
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
  const int next = 1 - g_restore_active;
  const size_t n = bytes.size() < kRestoreMax ? bytes.size() : kRestoreMax;
  std::copy_n(bytes.begin(), n, g_restore[next]);
  g_restore_len[next] = static_cast<sig_atomic_t>(n);
  g_out_fd = fd;
  g_restore_active = next;
}

std::thread start_thread_without_signals(std::function<void()> body) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread started;
  try {
    started = std::thread(std::move(body));
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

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
