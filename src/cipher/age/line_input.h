// Bytes pulled from a source in blocks and handed out as lines or as whole runs: what the
// header parser and the armor decoder read through.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "system/failure.h"

namespace quindora::age {

// Fills `buf` with up to `size` bytes, fewer only at the end; kReadFailed with the error,
// ECANCELED when `stop` (if given) was raised while it waited.
using Pull =
    std::function<Result<size_t>(uint8_t* buf, size_t size, const std::atomic<bool>* stop)>;

class LineInput {
 public:
  explicit LineInput(Pull pull) : pull_(std::move(pull)) {}

  enum class LineEnd { line, too_long, end, error };
  struct Line {
    LineEnd end = LineEnd::end;
    std::string text;  // without its LF; at the end of the source, what came before it
    int error = 0;
  };

  // The next line up to its LF, which must come within `limit` bytes.
  Line read_line(size_t limit, const std::atomic<bool>* stop = nullptr);
  // Up to `size` bytes, fewer only at the source's end; kReadFailed with the error.
  Result<size_t> read(uint8_t* buf, size_t size, const std::atomic<bool>* stop = nullptr);
  // The bytes pulled already but not handed out: the next ones read.
  std::span<const uint8_t> buffered() const { return {buffer_.data() + at_, buffer_.size() - at_}; }

 private:
  bool refill(const std::atomic<bool>* stop);

  Pull pull_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace quindora::age
