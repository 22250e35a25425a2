// Reading the source ahead of the writer: a thread of its own reads and transforms the next
// blocks while the pass writes the current one, so reading and writing overlap on two cores.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "cipher/keystream.h"
#include "cipher/pass_source.h"
#include "system/cpus.h"
#include "system/secret.h"

namespace quindora {

// One block as the reader left it: `size` bytes at `data`, transformed; 0 at the source's
// end; -1 after a read error, with the error's number in `error`.
struct ReadBlock {
  const uint8_t* data = nullptr;
  ptrdiff_t size = 0;
  int error = 0;
};

class ReadAhead {
 public:
  static constexpr size_t kSlots = 4;

  // Starts reading `source` in blocks of `block_size` bytes, each shifted by `transform` in
  // order. The hand-off between two threads only pays with a second CPU to run the reader
  // on: with `in_parallel` false, or when no thread can be started, every block is read
  // into one slot when it is asked for.
  ReadAhead(PassSource& source, BlockTransform& transform, size_t block_size,
            bool in_parallel = usable_cpus() > 1);
  // Stops the reader, even one waiting on a pipe that stays silent, and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block, valid until the next call. After the end or an error, the same end or
  // error again.
  ReadBlock next();

 private:
  void run();
  void read_blocks();
  void fill(size_t slot);
  uint8_t* slot_data(size_t slot) { return buffer_.data() + slot * block_size_; }
  size_t slot_of(size_t block) const { return reader_.joinable() ? block % kSlots : 0; }

  PassSource& source_;
  BlockTransform& transform_;
  const size_t block_size_;
  // kSlots blocks: what the keystream made of the source (a source of zeros makes the
  // keystream itself).
  Secret buffer_;

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t filled_ = 0;  // blocks read so far
  size_t taken_ = 0;   // blocks handed out and given back by the writer
  bool held_ = false;  // the writer holds block taken_
  std::atomic<bool> stop_{false};
  ptrdiff_t size_[kSlots] = {};
  int error_[kSlots] = {};
  std::thread reader_;
};

}  // namespace quindora
