#include "system/reading.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quindora {

namespace {

// How often a read waiting on a silent pipe looks whether it is still wanted.
constexpr int kStopCheckMs = 50;

}  // namespace

ptrdiff_t read_some(int fd, uint8_t* data, size_t size) {
  ssize_t n;
  do n = ::read(fd, data, size);
  while (n < 0 && errno == EINTR);
  return n;
}

bool never_waits(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

bool wait_readable(int fd, const std::atomic<bool>& stop) {
  pollfd source{fd, POLLIN, 0};
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const int ready = ::poll(&source, 1, kStopCheckMs);
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;
  }
}

}  // namespace quindora
