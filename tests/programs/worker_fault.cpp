// The program itself with a fault planted on one of its worker threads, for the tests of
// what a crash there leaves behind. The fault strikes once the pass has written its first
// block to the destination, so that an incomplete destination exists when it comes.
//
//   WORKER_FAULT=reader worker_fault [ARGS]   the pass's reader faults on its next read
//   WORKER_FAULT=timer  worker_fault [ARGS]   the frame timer faults as it draws; the
//                                             reader is slowed down so that the timer has
//                                             frames to draw while the pass waits
//
// The reads and writes of the program go through the two functions below, which stand in
// for the C library's and reach the system directly.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "control/program.h"
#include "control/request.h"
#include "control/runner.h"
#include "system/incomplete_output.h"

namespace {

std::atomic<bool> g_destination_written{false};
std::atomic<bool> g_faulted{false};

bool on_worker() {
  return gettid() != getpid();
}

bool mode_is(const char* mode) {
  const char* value = std::getenv("WORKER_FAULT");
  return value != nullptr && std::strcmp(value, mode) == 0;
}

bool regular_file(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Once the destination holds data, the first call on a worker in the chosen mode faults:
// a page that may not be touched, a real fault, which no sanitizer turns into anything
// else. The crash handler's own writes that follow pass.
void fault_once(const char* mode) {
  if (!on_worker() || !g_destination_written || !mode_is(mode) || g_faulted.exchange(true)) return;
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t size) {
  fault_once("reader");
  if (on_worker() && mode_is("timer")) usleep(50000);
  return syscall(SYS_read, fd, buf, size);
}

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
  fault_once("timer");
  const auto n = static_cast<ssize_t>(syscall(SYS_write, fd, buf, size));
  if (!on_worker() && n > 0 && fd > STDERR_FILENO && regular_file(fd)) g_destination_written = true;
  return n;
}

int main(int argc, char** argv) {
  quindora::Request request;
  return quindora::run_on_terminal(
      [&](quindora::Console& con) { return quindora::run_program(request, con, argc, argv); },
      &quindora::incomplete_output::remove_now);
}
