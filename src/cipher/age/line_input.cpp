#include "cipher/age/line_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quindora::age {

namespace {

constexpr size_t kBlock = 64 * 1024;

}  // namespace

bool LineInput::refill(const std::atomic<bool>* stop) {
  if (ended_ || error_ != 0) return false;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(at_));
  at_ = 0;
  const size_t had = buffer_.size();
  buffer_.resize(had + kBlock);
  const Result<size_t> n = pull_(buffer_.data() + had, kBlock, stop);
  if (!n) {
    error_ = n.error().error;
    buffer_.resize(had);
    return false;
  }
  buffer_.resize(had + *n);
  if (*n < kBlock) ended_ = true;
  return *n > 0;
}

LineInput::Line LineInput::read_line(size_t limit, const std::atomic<bool>* stop) {
  size_t searched = 0;
  for (;;) {
    const auto begin = buffer_.begin() + static_cast<ptrdiff_t>(at_ + searched);
    const auto found = std::find(begin, buffer_.end(), '\n');
    if (found != buffer_.end()) {
      const auto length =
          static_cast<size_t>(found - (buffer_.begin() + static_cast<ptrdiff_t>(at_)));
      // The LF counts towards the limit: with limit 4, "abc" and its LF pass, while "abcd" is too
      // long and stays unconsumed.
      if (length >= limit) return {LineEnd::too_long, {}, 0};
      Line line{LineEnd::line, std::string(buffer_.begin() + static_cast<ptrdiff_t>(at_), found),
                0};
      at_ += length + 1;
      return line;
    }
    // Counted from at_, not from the buffer's start, so it still holds after refill drops the
    // handed-out bytes and sets at_ to 0.
    searched = buffer_.size() - at_;
    if (searched >= limit) return {LineEnd::too_long, {}, 0};
    if (!refill(stop)) {
      if (error_ != 0) return {LineEnd::error, {}, error_};
      Line rest{LineEnd::end,
                std::string(buffer_.begin() + static_cast<ptrdiff_t>(at_), buffer_.end()), 0};
      at_ = buffer_.size();
      return rest;
    }
  }
}

Result<size_t> LineInput::read(uint8_t* buf, size_t size, const std::atomic<bool>* stop) {
  size_t done = 0;
  while (done < size) {
    // A long read past what is buffered goes straight into the caller's buffer.
    if (at_ == buffer_.size() && size - done >= kBlock && !ended_ && error_ == 0) {
      const Result<size_t> n = pull_(buf + done, size - done, stop);
      if (!n) {
        error_ = n.error().error;
        return n;
      }
      done += *n;
      if (done < size) ended_ = true;
      break;
    }
    if (at_ == buffer_.size() && !refill(stop)) {
      if (error_ != 0) return Failure{PassOutcome::kReadFailed, error_};
      break;
    }
    const size_t take = std::min(size - done, buffer_.size() - at_);
    std::memcpy(buf + done, buffer_.data() + at_, take);
    at_ += take;
    done += take;
  }
  return done;
}

}  // namespace quindora::age
