// The one pipeline of every pass: chunks of the source read in order, turned by the
// engine's transform on worker threads, written in order, with memory bounded by a few
// chunks per worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "cipher/pass_outcome.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"
#include "cipher/worker_threads.h"

namespace quindora {

// One chunk as read: `size` bytes at `data`, in a buffer with room for the output.
struct Chunk {
  uint8_t* data;
  size_t size;
  uint64_t index;
  uint64_t offset;  // the source's bytes before it
  bool last;
};

// Turns a chunk into its output in place, on any thread; returns the output's size, or -1
// when the chunk is refused (it fails authentication, for one).
using ChunkTransform = std::function<ptrdiff_t(const Chunk&)>;

struct PipelineSetup {
  // Whole chunks: each read fills a chunk of `read_size` bytes, only the last is shorter,
  // and a chunk is known to be the last as soon as it is read. Otherwise a chunk is what
  // one read brings, at most `read_size` bytes, so that a pipe's data goes on as it comes;
  // the end is then an empty last chunk.
  bool whole_chunks = false;
  size_t read_size = 0;
  size_t buffer_size = 0;  // room in each buffer, for the larger of input and output
  unsigned threads = 1;    // the caller's and the workers' it starts; 1 (or 0) is the caller alone
  // The caller's thread reads and transforms between its writes too; false leaves that to
  // the workers while there are any, so that reading and writing stay on threads of their
  // own.
  bool writer_reads = true;
  const ThreadStarter* start_thread = nullptr;           // null: start_worker_thread
  std::span<const uint8_t> header;                       // written before the first chunk
  PassResult refused;                                    // what a refused chunk means
  PassOutcome out_of_memory = PassOutcome::kReadFailed;  // what no memory for the buffers means
  // With whole chunks: a chunk is read in slots of `slot` bytes (0: one slot), each followed
  // by `slot_gap` bytes of room for the transform's output, so that it needs not move the
  // bytes apart itself; the transform sees the chunk's `size` as the bytes read.
  size_t slot = 0;
  size_t slot_gap = 0;
};

struct PipelineResult {
  PassOutcome outcome = PassOutcome::kDone;
  int error = 0;  // errno of a read or write error
  uint64_t bytes_read = 0;
  uint64_t bytes_written = 0;
};

// Called on the caller's thread after each chunk is written, with the totals so far.
using PipelineProgress = std::function<void(uint64_t bytes_read, uint64_t bytes_written)>;

// Reads `source` to its end in chunks, transforms each and writes the outputs to `out` in
// order, the header first. With whole chunks a chunk is the last when the source ends within
// it or right after it; an empty source is one empty last chunk. The first failure stops the
// reading, the workers and the writing, and is the result; the output written until then is
// to be discarded. A read waiting on a silent pipe gives up when the pipeline stops. What a
// transform throws, on any thread, stops it too and is thrown again here, once every worker
// ended: running out of memory comes back as the setup's out_of_memory.
PipelineResult run_pipeline(PassSource& source, Sink& out, const PipelineSetup& setup,
                            const ChunkTransform& transform, const PipelineProgress& progress);

}  // namespace quindora
