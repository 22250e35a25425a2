// The source of a pass, a file or a pipe: what was read ahead of the engine to tell the
// file's format by its start comes first, then the rest of the descriptor. A source can
// also be a decoder over another one (the age armor's), which it pulls its bytes from.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "system/secret.h"

namespace quindora {

class PassSource {
 public:
  // Bytes that may be read ahead: enough for the start of every format (the age armor may
  // stand after 1024 bytes of whitespace).
  static constexpr size_t kMaxAhead = 2048;

  // Fills up to `size` bytes, fewer only at the end, as read_full() does.
  using Pull = std::function<ptrdiff_t(uint8_t* data, size_t size, const std::atomic<bool>* stop)>;

  explicit PassSource(int fd);
  // The bytes `pull` gives; such a source is always readable, since `pull` waits itself.
  explicit PassSource(Pull pull) : fd_(-1), never_waits_(true), pull_(std::move(pull)) {}
  PassSource(const PassSource&) = delete;
  PassSource& operator=(const PassSource&) = delete;

  // Reads the first `size` bytes (at most kMaxAhead), fewer only at the end, without
  // taking them: the reads below return them first. False with errno set after an error.
  bool read_ahead(size_t size);
  // One more read after what was read ahead (up to kMaxAhead in all), for a start that is
  // looked at as it comes from a pipe. False with errno set after an error.
  bool read_ahead_more();
  // What was read ahead and not yet taken.
  std::span<const uint8_t> ahead() const { return {ahead_.data() + taken_, size_ - taken_}; }
  // The source ended within what was read ahead.
  bool ended() const { return ended_; }

  // What was read ahead, else one read: the count, 0 at the end, -1 with errno set.
  ptrdiff_t read_some(uint8_t* data, size_t size);
  // Fills `data` with `size` bytes, fewer only at the end. -1 with errno set after an
  // error; -1 with errno ECANCELED when `stop` (if given) was raised while it waited.
  ptrdiff_t read_full(uint8_t* data, size_t size, const std::atomic<bool>* stop = nullptr);
  // Waits until a read would not block, or `stop` is raised (false).
  bool wait_readable(const std::atomic<bool>& stop) const;

 private:
  size_t take_ahead(uint8_t* data, size_t size);
  ptrdiff_t pull_some(uint8_t* data, size_t size);
  ptrdiff_t pull_full(uint8_t* data, size_t size, const std::atomic<bool>* stop);

  const int fd_;
  const bool never_waits_;  // a file: read at once, never polled first
  Pull pull_;
  Secret ahead_{kMaxAhead};  // the start of a source to seal is plaintext
  size_t size_ = 0;          // bytes read ahead
  size_t taken_ = 0;         // of them, handed out
  bool ended_ = false;
};

}  // namespace quindora
