#include "cipher/read_ahead.h"

#include <cerrno>

#include "system/secret_memory.h"
#include "system/threads.h"

namespace quindora {

ReadAhead::ReadAhead(PassSource& source, BlockTransform& transform, size_t block_size,
                     bool in_parallel)
    : source_(source),
      transform_(transform),
      block_size_(block_size),
      buffer_(kSlots * block_size) {
  // Without a thread, next() reads each block itself.
  if (in_parallel) reader_ = start_worker_thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
  stop_ = true;
  {
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  if (reader_.joinable()) reader_.join();
}

ReadBlock ReadAhead::next() {
  std::unique_lock lock(mutex_);
  if (held_) {
    const size_t held = slot_of(taken_);
    // The end and an error stay where they are: every later call gets them again.
    if (size_[held] <= 0) return {slot_data(held), size_[held], error_[held]};
    ++taken_;
    held_ = false;
    changed_.notify_all();
  }
  const size_t slot = slot_of(taken_);
  if (!reader_.joinable()) {
    fill(slot);
    ++filled_;
  }
  changed_.wait(lock, [this] { return filled_ > taken_; });
  held_ = true;
  return {slot_data(slot), size_[slot], error_[slot]};
}

void ReadAhead::run() {
  read_blocks();
  // The thread's stack is kept for the next thread; the transform's traces go first.
  secret_memory::wipe_stack_below();
}

void ReadAhead::read_blocks() {
  for (;;) {
    size_t slot;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || filled_ - taken_ < kSlots; });
      if (stop_) return;
      slot = filled_ % kSlots;
    }
    // The slot is free: the writer gave it back, and nobody else touches it until it is
    // counted as filled.
    if (!source_.wait_readable(stop_)) return;
    fill(slot);
    const bool last = size_[slot] <= 0;
    {
      const std::lock_guard lock(mutex_);
      ++filled_;
      changed_.notify_all();
    }
    if (last) return;
  }
}

void ReadAhead::fill(size_t slot) {
  const ptrdiff_t n = source_.read_some(slot_data(slot), block_size_);
  size_[slot] = n;
  error_[slot] = n < 0 ? errno : 0;
  if (n > 0) transform_.apply(slot_data(slot), static_cast<size_t>(n));
}

}  // namespace quindora
