#include "cipher/sealed/byte_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quindora::sealed {

namespace {

// How often a read waiting on a silent pipe looks whether it is still wanted.
constexpr int kStopCheckMs = 50;

}  // namespace

ByteSource::ByteSource(int fd, std::span<const uint8_t> read_already)
    : fd_(fd), read_already_(read_already) {}

ByteSource::ByteSource(Pull pull, ByteSource* underlying)
    : fd_(-1), pull_(std::move(pull)), underlying_(underlying) {}

ssize_t ByteSource::read_full(uint8_t* buf, size_t size) {
  if (pull_) return pull_(buf, size);
  size_t done = std::min(size, read_already_.size());
  if (done > 0) std::memcpy(buf, read_already_.data(), done);
  read_already_ = read_already_.subspan(done);
  while (done < size && !ended_) {
    if (!wait_readable()) {
      errno = ECANCELED;
      return -1;
    }
    const ssize_t n = ::read(fd_, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) ended_ = true;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A file is readable at once; a pipe can stay silent for as long as its writer likes.
bool ByteSource::wait_readable() const {
  if (stop_ == nullptr) return true;
  pollfd source{fd_, POLLIN, 0};
  for (;;) {
    if (stop_->load(std::memory_order_relaxed)) return false;
    const int ready = ::poll(&source, 1, kStopCheckMs);
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;  // an error: read tells it
  }
}

}  // namespace quindora::sealed
