#include "cipher/classic_engine.h"

#include <algorithm>

#include "cipher/keystream.h"
#include "cipher/pass_pipeline.h"
#include "system/cpus.h"

namespace quindora {

namespace {

// The transform is a few vector adds a byte: one thread reading and shifting beside the
// one that writes keeps up with the copying, which is the bound. On one CPU that hand-off
// only costs, so the caller does it all.
unsigned classic_threads() {
  return usable_cpus() > 1 ? 2 : 1;
}

}  // namespace

PassResult run_classic_engine(const PassRequest& request, PassSource& source, Sink& sink,
                              PassObserver& observer) {
  const BlockTransform transform(derive_keystream(request.sequence), request.direction);
  const ChunkTransform shift = [&transform](const Chunk& chunk) -> ptrdiff_t {
    transform.apply_at(chunk.data, chunk.size, chunk.offset);
    return static_cast<ptrdiff_t>(chunk.size);
  };
  // One thread reads and shifts while the caller writes.
  PipelineSetup setup{};
  setup.read_size = kPassBlock;
  setup.buffer_size = kPassBlock;
  setup.threads = classic_threads();
  setup.writer_reads = false;
  uint64_t shown = 0;  // each block written once in the count, an empty end never
  const PipelineResult pipeline =
      run_pipeline(source, sink, setup, shift, [&](uint64_t, uint64_t written) {
        if (written == shown) return;
        shown = written;
        observer.on_progress(written);
      });
  if (sink.failed()) return sink.failure();
  if (pipeline.outcome != PassOutcome::kDone) return {pipeline.outcome, pipeline.error};
  return sink.finish();
}

}  // namespace quindora
