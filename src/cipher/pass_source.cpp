/*
 * Serves a pass's bytes from a small buffer first, then from the descriptor or the pull function.
 * The read-ahead calls fill the buffer without handing anything out; the reads drain it before
 * they touch the source, which keeps the order. Once ended_ is set, they return only what the
 * buffer still holds.
 */
#include "cipher/pass_source.h"

#include <algorithm>
#include <cstring>

#include "system/reading.h"

namespace quindora {

PassSource::PassSource(int fd) : fd_(fd), never_waits_(quindora::never_waits(fd)) {}

bool PassSource::read_ahead(size_t size) {
  size = std::min(size, kMaxAhead);
  if (size_ - taken_ >= size) return true;
  // Untaken bytes move to the front to make room: with size_ 100, taken_ 40 and size 80, 60 bytes
  // move and 20 are read.
  std::memmove(ahead_.data(), ahead_.data() + taken_, size_ - taken_);
  size_ -= taken_;
  taken_ = 0;
  const ptrdiff_t got = pull_full(ahead_.data() + size_, size - size_, nullptr);
  if (got < 0) return false;
  size_ += static_cast<size_t>(got);
  if (size_ < size) ended_ = true;
  return true;
}

bool PassSource::read_ahead_more() {
  if (ended_ || size_ == kMaxAhead) return true;
  std::memmove(ahead_.data(), ahead_.data() + taken_, size_ - taken_);
  size_ -= taken_;
  taken_ = 0;
  // The room asked for is not zero here, so a count of 0 means the end.
  const ptrdiff_t got = pull_some(ahead_.data() + size_, kMaxAhead - size_);
  if (got < 0) return false;
  if (got == 0) ended_ = true;
  size_ += static_cast<size_t>(got);
  return true;
}

ptrdiff_t PassSource::pull_some(uint8_t* data, size_t size) {
  return pull_ ? pull_(data, size, nullptr) : quindora::read_some(fd_, data, size);
}

ptrdiff_t PassSource::pull_full(uint8_t* data, size_t size, const std::atomic<bool>* stop) {
  if (pull_) return pull_(data, size, stop);
  // A file's reads never wait, so nothing waits to be stopped.
  return quindora::read_full(fd_, data, size, never_waits_ ? nullptr : stop);
}

size_t PassSource::take_ahead(uint8_t* data, size_t size) {
  const size_t n = std::min(size, size_ - taken_);
  if (n > 0) std::memcpy(data, ahead_.data() + taken_, n);
  taken_ += n;
  return n;
}

ptrdiff_t PassSource::read_some(uint8_t* data, size_t size) {
  const size_t taken = take_ahead(data, size);
  // Bytes at hand go out even when fewer than asked, without waiting on a pipe for more.
  if (taken > 0 || ended_) return static_cast<ptrdiff_t>(taken);
  return pull_some(data, size);
}

ptrdiff_t PassSource::read_full(uint8_t* data, size_t size, const std::atomic<bool>* stop) {
  const size_t taken = take_ahead(data, size);
  if (taken == size || ended_) return static_cast<ptrdiff_t>(taken);
  const ptrdiff_t got = pull_full(data + taken, size - taken, stop);
  if (got < 0) return -1;
  // Asked for 100 with 30 ahead, a pull of 50 instead of 70 marks the end, and 80 is returned.
  if (static_cast<size_t>(got) < size - taken) ended_ = true;
  return static_cast<ptrdiff_t>(taken) + got;
}

bool PassSource::wait_readable(const std::atomic<bool>& stop) const {
  // A pull source has descriptor -1; never_waits_ keeps it from being waited on.
  return taken_ < size_ || ended_ || never_waits_ || quindora::wait_readable(fd_, stop);
}

}  // namespace quindora
