// Chunks read in order, turned on worker threads, written in order: the parallel part of
// sealing and opening, with memory bounded by a few chunks per worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "cipher/sealed/byte_source.h"
#include "cipher/sealed/worker_threads.h"

namespace quindora::sealed {

// One chunk as read: `size` bytes at `data`, in a buffer with room for the output.
struct Chunk {
  uint8_t* data;
  size_t size;
  uint64_t index;
  bool last;
};

// Turns a chunk into its output in place, on any thread; returns the output's size, or -1
// when the chunk is refused (it fails authentication, for one).
using ChunkTransform = std::function<ptrdiff_t(const Chunk&)>;

struct PipelineSetup {
  size_t read_size;    // bytes read per chunk: only the last chunk is shorter
  size_t buffer_size;  // room in each buffer, for the larger of input and output
  unsigned threads;    // the caller's and the workers' it starts; 1 (or 0) is the caller alone
  const ThreadStarter* start_thread;  // null: start_worker_thread
  std::span<const uint8_t> header;    // written before the first chunk
  // When set, gives the descriptor to write to (or -1) at the first write, the header's or
  // the first chunk's once it is transformed; `out_fd` is then not used.
  std::function<int()> open_output;
};

enum class PipelineEnd { done, read_error, write_error, refused, out_of_memory, output_refused };

struct PipelineResult {
  PipelineEnd end = PipelineEnd::done;
  int error = 0;  // errno of a read or write error
  uint64_t bytes_read = 0;
  uint64_t bytes_written = 0;
};

// Called on the caller's thread after each chunk is written, with the totals so far.
using PipelineProgress = std::function<void(uint64_t bytes_read, uint64_t bytes_written)>;

// Reads `source` to its end in chunks, transforms each and writes the outputs to `out_fd` in
// order. A chunk is the last when the source ends within it or right after it; an empty
// source is one empty last chunk. The first failure stops the reading, the workers and the
// writing, and is the result; the output written until then is to be discarded.
PipelineResult run_pipeline(ByteSource& source, int out_fd, const PipelineSetup& setup,
                            const ChunkTransform& transform, const PipelineProgress& progress);

}  // namespace quindora::sealed
