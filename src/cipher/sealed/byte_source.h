// The source of a sealed pass: bytes the caller read already, then the rest of a file
// descriptor, read in whole blocks.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace quindora::sealed {

class ByteSource {
 public:
  ByteSource(int fd, std::span<const uint8_t> read_already);
  // Pulls the bytes from `pull` (which fills up to `size` bytes, fewer only at the end, -1
  // with errno on an error) instead of a descriptor: a decoder over another source, whose
  // waits `stop_when` then passes on to `underlying` (null: nothing to pass on).
  using Pull = std::function<ssize_t(uint8_t* buf, size_t size)>;
  ByteSource(Pull pull, ByteSource* underlying);

  // Once set, `stop` makes a read that waits on a silent pipe give up when it is raised.
  void stop_when(const std::atomic<bool>* stop) {
    stop_ = stop;
    if (underlying_ != nullptr) underlying_->stop_when(stop);
  }

  // Fills `buf` with up to `size` bytes, fewer only at the source's end. Returns the count;
  // -1 on a read error, with errno set; -1 with errno ECANCELED when `stop` was raised.
  ssize_t read_full(uint8_t* buf, size_t size);

 private:
  bool wait_readable() const;

  const int fd_;
  std::span<const uint8_t> read_already_;
  Pull pull_;
  ByteSource* underlying_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
  bool ended_ = false;
};

}  // namespace quindora::sealed
