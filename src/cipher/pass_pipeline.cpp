#include "cipher/pass_pipeline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "system/secret.h"
#include "system/secret_memory.h"
#include "system/threads.h"

namespace quindora {

namespace {

// Two buffers per thread (one being transformed, one waiting to be written) and two more,
// for the chunk being written and the one being read.
constexpr size_t kSpareBuffers = 2;
constexpr size_t kBuffersPerThread = 2;

// What is known of the chunk a buffer holds.
struct BufferState {
  size_t size = 0;    // bytes read
  size_t output = 0;  // bytes to write, once transformed
  bool last = false;
  bool transformed = false;
  int read_error = 0;  // the read failed with it: the chunk ends the source
};

// Chunk i lives in buffer i % buffers. A worker reads the next chunk (one at a time, in
// order) and transforms it while it is still in its core's cache; the caller writes the
// transformed chunks in order. Reading chunk i needs chunk i - buffers written. Whoever
// takes a step owns the chunk's buffer until the step is counted, so the buffers
// themselves are touched without the lock.
//
// With whole chunks each read asks for one byte more than a chunk: when it comes, the chunk is not
// the last, and the byte is the next chunk's first. So a chunk is known to be the last, or not, as
// soon as it is read, even from a pipe.
class Pipeline {
 public:
  Pipeline(PassSource& source, Sink& out, const PipelineSetup& setup,
           const ChunkTransform& transform)
      : source_(source),
        out_(out),
        setup_(setup),
        transform_(transform),
        state_(kSpareBuffers + kBuffersPerThread * std::max(setup.threads, 1U)) {
    buffers_.reserve(state_.size());
    for (size_t i = 0; i < state_.size(); ++i)
      buffers_.emplace_back(std::max(setup.buffer_size, setup.read_size + 1));
  }

  ~Pipeline() {
    stop_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  PipelineResult run(const PipelineProgress& progress) {
    if (!setup_.header.empty() && !out_.write(setup_.header.data(), setup_.header.size()))
      return {PassOutcome::kWriteFailed, errno, 0, 0};
    start_workers();
    std::unique_lock lock(mutex_);
    // The caller writes; between writes it reads and transforms like a worker, where the
    // setup asks for it or no worker runs.
    const bool caller_reads = setup_.writer_reads || threads_.empty();
    while (!stop_ && written_ != total_) {
      if (can_write())
        write_chunk(lock, progress);
      else if (caller_reads && can_read())
        read_and_transform(lock);
      else
        writable_.wait(lock, [&] { return stop_ || can_write() || (caller_reads && can_read()); });
    }
    lock.unlock();
    stop_all();
    if (thrown_) std::rethrow_exception(thrown_);
    return result_;
  }

 private:
  std::thread start_one(std::function<void()> body) {
    if (setup_.start_thread) return (*setup_.start_thread)(std::move(body));
    return start_worker_thread(std::move(body));
  }

  void start_workers() {
    threads_.reserve(setup_.threads);  // so that keeping a started thread cannot throw
    for (unsigned i = 1; i < setup_.threads; ++i) {
      try {
        std::thread thread = start_one([this] {
          work();
          // The thread's stack is kept for the next thread; the transform's traces go first.
          secret_memory::wipe_stack_below();
        });
        if (!thread.joinable()) break;
        threads_.push_back(std::move(thread));
      } catch (...) {
        break;  // fewer workers; the caller's thread does the rest
      }
    }
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || source_ended_ || can_read(); });
      if (!can_read()) return;
      read_and_transform(lock);
    }
  }

  bool can_read() const {
    return !stop_ && !reading_ && !source_ended_ && read_ < written_ + state_.size();
  }
  bool can_write() const { return written_ < read_ && at(written_).transformed; }

  BufferState& at(uint64_t index) { return state_[index % state_.size()]; }
  const BufferState& at(uint64_t index) const { return state_[index % state_.size()]; }
  uint8_t* data(uint64_t index) { return buffers_[index % buffers_.size()].data(); }

  void read_and_transform(std::unique_lock<std::mutex>& lock) {
    const uint64_t index = read_;
    reading_ = true;
    lock.unlock();
    const ptrdiff_t n =
        setup_.whole_chunks ? read_whole_chunk(data(index)) : read_some(data(index));
    const int error = errno;
    lock.lock();
    reading_ = false;
    if (n < 0) return end_with_read_error(index, error);
    const auto size = static_cast<size_t>(n);
    const bool last = setup_.whole_chunks ? size <= setup_.read_size : size == 0;
    at(index) = {std::min(size, setup_.read_size), 0, last, false, 0};
    const uint64_t offset = offset_;
    offset_ += at(index).size;
    ++read_;
    if (last) {
      total_ = read_;
      source_ended_ = true;
    }
    // Someone else can read the next chunk while this one is transformed.
    if (can_read()) {
      work_.notify_one();
      writable_.notify_one();
    }

    const Chunk chunk{data(index), at(index).size, index, offset, last};
    lock.unlock();
    ptrdiff_t output = -1;
    std::exception_ptr thrown;
    try {
      output = transform_(chunk);
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    if (thrown) {
      if (!stop_) thrown_ = thrown;
      return fail(PassOutcome::kDone, 0);
    }
    if (output < 0) return fail(setup_.refused.outcome, setup_.refused.error);
    at(index).output = static_cast<size_t>(output);
    at(index).transformed = true;
    if (index == written_) writable_.notify_one();
  }

  // Reads a chunk and the next chunk's first byte after it; the byte read ahead last time
  // comes first. Returns the bytes read: one more than a chunk when the source goes on.
  ptrdiff_t read_whole_chunk(uint8_t* buffer) {
    const size_t wanted = setup_.read_size + 1;
    size_t have = 0;
    if (carried_) {
      *at_byte(buffer, 0) = carry_;
      have = 1;
    }
    while (have < wanted) {
      const size_t asked = std::min(wanted - have, room_after(have));
      // A read waiting on a silent pipe gives up when the pipeline stops.
      const ptrdiff_t n = source_.read_full(at_byte(buffer, have), asked, &stop_);
      if (n < 0) return n;
      have += static_cast<size_t>(n);
      if (static_cast<size_t>(n) < asked) break;  // the end
    }
    carried_ = have > setup_.read_size;
    if (carried_) carry_ = *at_byte(buffer, setup_.read_size);
    return static_cast<ptrdiff_t>(have);
  }

  // Where the chunk's byte `offset` is read to: in its slot, or for the byte after the
  // chunk, in the gap after the last slot.
  uint8_t* at_byte(uint8_t* buffer, size_t offset) const {
    if (setup_.slot == 0) return buffer + offset;
    if (offset == setup_.read_size) return at_byte(buffer, offset - 1) + 1;
    return buffer + offset / setup_.slot * (setup_.slot + setup_.slot_gap) + offset % setup_.slot;
  }
  // The bytes that can be read in one piece from the chunk's byte `offset` on.
  size_t room_after(size_t offset) const {
    if (setup_.slot == 0 || offset >= setup_.read_size) return setup_.read_size + 1 - offset;
    return setup_.slot - offset % setup_.slot;
  }

  // What one read brings, once the source is readable.
  ptrdiff_t read_some(uint8_t* buffer) {
    if (!source_.wait_readable(stop_)) {
      errno = ECANCELED;
      return -1;
    }
    return source_.read_some(buffer, setup_.read_size);
  }

  // A read error counts in its place: the chunks read before it are written first, as a
  // pass that reads and writes one block after the other would.
  void end_with_read_error(uint64_t index, int error) {
    at(index) = {0, 0, true, true, error};
    ++read_;
    total_ = read_;
    source_ended_ = true;
    work_.notify_all();
    if (index == written_) writable_.notify_one();
  }

  void write_chunk(std::unique_lock<std::mutex>& lock, const PipelineProgress& progress) {
    const uint64_t index = written_;
    if (at(index).read_error != 0) return fail(PassOutcome::kReadFailed, at(index).read_error);
    const size_t input = at(index).size;
    const size_t output = at(index).output;
    lock.unlock();
    const bool written = out_.write(data(index), output);
    const int error = errno;
    lock.lock();
    if (!written) return fail(PassOutcome::kWriteFailed, error);
    at(index).transformed = false;
    ++written_;
    result_.bytes_read += input;
    result_.bytes_written += output;
    if (can_read()) work_.notify_one();
    if (progress) {
      const PipelineResult so_far = result_;
      lock.unlock();
      progress(so_far.bytes_read, so_far.bytes_written);
      lock.lock();
    }
  }

  // The first failure is the result.
  void fail(PassOutcome outcome, int error) {
    if (!stop_) {
      result_.outcome = outcome;
      result_.error = error;
    }
    stop_ = true;
    work_.notify_all();
    writable_.notify_all();
  }

  void stop_all() {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    work_.notify_all();
  }

  PassSource& source_;
  Sink& out_;
  const PipelineSetup& setup_;
  const ChunkTransform& transform_;
  std::vector<BufferState> state_;
  std::vector<Secret> buffers_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable work_;      // workers wait here for a chunk to read
  std::condition_variable writable_;  // the caller waits here for the next chunk to write
  std::atomic<bool> stop_{false};     // a failure, or the end; a waiting read looks at it too
  uint64_t read_ = 0;
  bool reading_ = false;  // the reader's own fields below belong to whoever set it
  bool carried_ = false;
  uint8_t carry_ = 0;
  uint64_t offset_ = 0;
  bool source_ended_ = false;
  uint64_t total_ = std::numeric_limits<uint64_t>::max();  // known once the last is read
  uint64_t written_ = 0;
  PipelineResult result_;
  std::exception_ptr thrown_;  // what a transform threw, on whichever thread: the result
};

}  // namespace

PipelineResult run_pipeline(PassSource& source, Sink& out, const PipelineSetup& setup,
                            const ChunkTransform& transform, const PipelineProgress& progress) {
  try {
    Pipeline pipeline(source, out, setup, transform);
    return pipeline.run(progress);
  } catch (const std::bad_alloc&) {
    return {setup.out_of_memory, ENOMEM, 0, 0};
  }
}

}  // namespace quindora
