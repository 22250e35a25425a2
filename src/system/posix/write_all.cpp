/*
 * Writes whole buffers to descriptors, looping because one system call may take only part. On
 * failure errno tells why, and some bytes may already be written.
 */
#include "system/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quindora {

namespace {

// How long one wait for a descriptor that would block lasts before the write is tried again.
constexpr int kWritableWaitMs = 100;

}  // namespace

bool write_all(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    if (n > 0) {
      next += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The result of the wait is ignored: the next write decides, so a descriptor that stays full
      // is retried without end.
      pollfd writable{fd, POLLOUT, 0};
      ::poll(&writable, 1, kWritableWaitMs);
    } else {
      // A zero return sets no errno; without this the caller would read a stale one.
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

bool write_all_unconverted(int fd, const void* data, size_t size) {
  return write_all(fd, data, size);
}

bool seek_from_start(int fd, uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool write_all_at(int fd, const void* data, size_t size, uint64_t offset) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite leaves the descriptor's position alone, so `offset` advances by hand: 10 bytes at
    // 100, 4 taken, leaves 6 at 104.
    const ssize_t n = ::pwrite(fd, next, size, static_cast<off_t>(offset));
    if (n > 0) {
      next += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

}  // namespace quindora
