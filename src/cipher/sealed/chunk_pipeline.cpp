#include "cipher/sealed/chunk_pipeline.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "cipher/sealed/secure_buffer.h"

namespace quindora::sealed {

namespace {

// Buffers besides two per worker: one being written and one waiting for the next chunk to
// tell whether it is the last.
constexpr size_t kSpareBuffers = 2;
constexpr size_t kBuffersPerWorker = 2;

bool write_all(int fd, const uint8_t* buf, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, buf, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    buf += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What is known of the chunk a buffer holds.
struct BufferState {
  size_t size = 0;    // bytes read
  size_t output = 0;  // bytes to write, once transformed
  bool last = false;  // known once the chunk counts as ready
  bool transformed = false;
};

// Chunk i lives in buffer i % buffers. Each chunk passes through read, ready (its last flag
// known), taken (a transform works on it), transformed and written, in that order; the
// counters below say how far the chunks got. Reading chunk i needs chunk i - buffers
// written. Whoever takes a step owns the chunk's buffer until the step is counted, so the
// buffers themselves are touched without the lock.
class Pipeline {
 public:
  Pipeline(ByteSource& source, int out_fd, const PipelineSetup& setup,
           const ChunkTransform& transform)
      : source_(source),
        out_fd_(out_fd),
        setup_(setup),
        transform_(transform),
        state_(kSpareBuffers + kBuffersPerWorker * setup.workers) {
    buffers_.reserve(state_.size());
    for (size_t i = 0; i < state_.size(); ++i) buffers_.emplace_back(setup.buffer_size);
    source_.stop_when(&stop_);
  }

  ~Pipeline() {
    stop_all();
    for (std::thread& thread : threads_) thread.join();
    source_.stop_when(nullptr);
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  PipelineResult run(const PipelineProgress& progress) {
    if (!write_all(out_fd_, setup_.header.data(), setup_.header.size()))
      return {PipelineEnd::write_error, errno, 0, 0};
    start_workers();
    std::unique_lock lock(mutex_);
    while (!stop_ && written_ != total_) {
      if (can_write()) {
        write_chunk(lock, progress);
      } else if (threads_.empty()) {
        // Alone, the caller always has a step to take; see can_read.
        if (can_read())
          read_chunk(lock);
        else
          transform_chunk(lock);
      } else {
        writable_.wait(lock, [this] { return stop_ || can_write(); });
      }
    }
    lock.unlock();
    stop_all();
    return result_;
  }

 private:
  void start_workers() {
    for (unsigned i = 0; i < setup_.workers; ++i) {
      std::function<void()> body = [this] { work(); };
      try {
        std::thread thread =
            setup_.start_thread ? (*setup_.start_thread)(std::move(body)) : std::thread(body);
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
      work_.wait(lock, [this] { return stop_ || can_read() || can_transform() || all_taken(); });
      // Reading first keeps every worker fed.
      if (can_read())
        read_chunk(lock);
      else if (can_transform())
        transform_chunk(lock);
      else
        return;
    }
  }

  // With S buffers the next chunk is at most one past the chunk being written plus one, so
  // with S >= 2 a lone caller can always read when it can neither write nor transform.
  bool can_read() const {
    return !stop_ && !reading_ && !source_ended_ && read_ < written_ + state_.size();
  }
  bool can_transform() const { return !stop_ && taken_ < ready_; }
  bool can_write() const { return written_ < taken_ && at(written_).transformed; }
  bool all_taken() const { return source_ended_ && taken_ == total_; }

  BufferState& at(uint64_t index) { return state_[index % state_.size()]; }
  const BufferState& at(uint64_t index) const { return state_[index % state_.size()]; }
  uint8_t* data(uint64_t index) const { return buffers_[index % buffers_.size()].data(); }

  void read_chunk(std::unique_lock<std::mutex>& lock) {
    const uint64_t index = read_;
    reading_ = true;
    lock.unlock();
    const ssize_t n = source_.read_full(data(index), setup_.read_size);
    const int error = errno;
    lock.lock();
    reading_ = false;
    if (n < 0) return fail(PipelineEnd::read_error, error);
    const auto size = static_cast<size_t>(n);
    if (size == setup_.read_size) {
      // A full chunk: the one before it was not the last. Whether this one is, the next
      // read tells.
      at(index).size = size;
      ++read_;
      if (index > 0) mark_ready(index - 1, false);
    } else if (size > 0 || index == 0) {
      // The source ended inside this chunk; an empty source is one empty chunk.
      at(index).size = size;
      ++read_;
      if (index > 0) mark_ready(index - 1, false);
      mark_ready(index, true);
    } else {
      // The source ended right after the chunk before.
      mark_ready(index - 1, true);
    }
    if (can_transform()) work_.notify_one();
  }

  void mark_ready(uint64_t index, bool last) {
    at(index).last = last;
    ready_ = index + 1;
    if (last) {
      total_ = index + 1;
      source_ended_ = true;
    }
  }

  void transform_chunk(std::unique_lock<std::mutex>& lock) {
    const uint64_t index = taken_++;
    const Chunk chunk{data(index), at(index).size, index, at(index).last};
    lock.unlock();
    const ptrdiff_t output = transform_(chunk);
    lock.lock();
    if (output < 0) return fail(PipelineEnd::refused, 0);
    at(index).output = static_cast<size_t>(output);
    at(index).transformed = true;
    if (index == written_) writable_.notify_one();
  }

  void write_chunk(std::unique_lock<std::mutex>& lock, const PipelineProgress& progress) {
    const uint64_t index = written_;
    const size_t input = at(index).size;
    const size_t output = at(index).output;
    lock.unlock();
    const bool written = write_all(out_fd_, data(index), output);
    const int error = errno;
    lock.lock();
    if (!written) return fail(PipelineEnd::write_error, error);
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
  void fail(PipelineEnd end, int error) {
    if (!stop_) {
      result_.end = end;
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

  ByteSource& source_;
  const int out_fd_;
  const PipelineSetup& setup_;
  const ChunkTransform& transform_;
  std::vector<BufferState> state_;
  std::vector<SecureBuffer> buffers_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable work_;      // workers wait here for a step to take
  std::condition_variable writable_;  // the caller waits here for the next chunk to write
  std::atomic<bool> stop_{false};     // a failure, or the end; a waiting read looks at it too
  uint64_t read_ = 0;
  bool reading_ = false;
  bool source_ended_ = false;
  uint64_t ready_ = 0;
  uint64_t total_ = std::numeric_limits<uint64_t>::max();  // known once the source ended
  uint64_t taken_ = 0;
  uint64_t written_ = 0;
  PipelineResult result_;
};

}  // namespace

PipelineResult run_pipeline(ByteSource& source, int out_fd, const PipelineSetup& setup,
                            const ChunkTransform& transform, const PipelineProgress& progress) {
  try {
    Pipeline pipeline(source, out_fd, setup, transform);
    return pipeline.run(progress);
  } catch (const std::bad_alloc&) {
    return {PipelineEnd::out_of_memory, ENOMEM, 0, 0};
  }
}

}  // namespace quindora::sealed
