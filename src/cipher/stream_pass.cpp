/*
 * Prepares a stream pass for the pipeline and turns the pipeline's end back into a StreamResult.
 */
#include "cipher/stream_pass.h"

#include <sodium.h>

namespace quindora {

StreamResult stream_failed(PassOutcome outcome, int error) {
  StreamResult result;
  result.outcome = outcome;
  result.error = error;
  return result;
}

void fill_random(const StreamOptions& options, uint8_t* bytes, size_t size) {
  if (options.random)
    options.random(bytes, size);
  else
    randombytes_buf(bytes, size);
}

PipelineSetup stream_setup(const StreamOptions& options, size_t read_size, size_t buffer_size,
                           std::span<const uint8_t> header, Failure refused,
                           PassOutcome out_of_memory) {
  PipelineSetup setup;
  setup.whole_chunks = true;
  setup.read_size = read_size;
  setup.buffer_size = buffer_size;
  setup.threads = options.threads.value_or(default_threads());
  // A null pointer stands for an empty starter; otherwise the setup points into options, which
  // must outlive it.
  setup.start_thread = options.start_thread ? &options.start_thread : nullptr;
  setup.header = header;
  setup.refused = refused;
  setup.out_of_memory = out_of_memory;
  return setup;
}

PipelineProgress progress_of_read(const StreamProgress& progress) {
  // The returned function keeps a reference to progress, so the caller's object must live until
  // the pipeline ends; an empty one is allowed.
  return [&progress](uint64_t read, uint64_t) {
    if (progress) progress(read);
  };
}

PipelineProgress progress_of_written(const StreamProgress& progress) {
  return [&progress](uint64_t, uint64_t written) {
    if (progress) progress(written);
  };
}

StreamResult finish_stream(StreamResult result, const PipelineResult& pipeline, uint64_t bytes) {
  result.bytes = bytes;
  // Assigning through the Failure base leaves key_derivation and detail as the pass set them.
  static_cast<Failure&>(result) = pipeline;
  return result;
}

}  // namespace quindora
