// The source of a pass, a file or a pipe: what was read ahead of the engine to tell the
// file's format by its start comes first, then the rest of the descriptor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "system/secret.h"

namespace quindora {

class PassSource {
 public:
  // Bytes that may be read ahead: enough for the start of every format.
  static constexpr size_t kMaxAhead = 128;

  explicit PassSource(int fd) : fd_(fd) {}
  PassSource(const PassSource&) = delete;
  PassSource& operator=(const PassSource&) = delete;

  // Reads the first `size` bytes (at most kMaxAhead), fewer only at the end, without
  // taking them: the reads below return them first. False with errno set after an error.
  bool read_ahead(size_t size);
  // What was read ahead and not yet taken.
  std::span<const uint8_t> ahead() const { return {ahead_.data() + taken_, size_ - taken_}; }

  // What was read ahead, else one read: the count, 0 at the end, -1 with errno set.
  ptrdiff_t read_some(uint8_t* data, size_t size);
  // Fills `data` with `size` bytes, fewer only at the end. -1 with errno set after an
  // error; -1 with errno ECANCELED when `stop` (if given) was raised while it waited.
  ptrdiff_t read_full(uint8_t* data, size_t size, const std::atomic<bool>* stop = nullptr);
  // Waits until a read would not block, or `stop` is raised (false).
  bool wait_readable(const std::atomic<bool>& stop) const;

 private:
  size_t take_ahead(uint8_t* data, size_t size);

  const int fd_;
  Secret ahead_{kMaxAhead};  // the start of a source to seal is plaintext
  size_t size_ = 0;          // bytes read ahead
  size_t taken_ = 0;         // of them, handed out
  bool ended_ = false;
};

}  // namespace quindora
