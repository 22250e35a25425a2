#include "cipher/classic_engine.h"

#include <algorithm>
#include <cerrno>

#include "cipher/format_start.h"
#include "cipher/keystream.h"
#include "cipher/pass_pipeline.h"
#include "system/cpus.h"
#include "system/secret.h"

namespace quindora {

namespace {

// The transform is a few vector adds a byte: one thread reading and shifting beside the
// one that writes keeps up with the copying, which is the bound. On one CPU that hand-off
// only costs, so the caller does it all.
unsigned classic_threads() {
  return usable_cpus() > 1 ? 2 : 1;
}

// Encrypting: true when the output would begin like a file of another format, which `u`
// would then take for one and never unencrypt. The source's start is read ahead (and
// shifted in a copy) until it rules that out, or up to the bytes `u` looks at, or to its
// end: from a file at once, from a pipe often after its first few bytes, so that a pass
// from a pipe still writes what comes as it comes. False with errno set after a read error.
bool would_look_sealed(PassSource& source, const BlockTransform& transform, bool& looks) {
  Secret shifted(PassSource::kMaxAhead);
  for (;;) {
    const std::span<const uint8_t> start = source.ahead();
    shifted.clear();
    shifted.append({reinterpret_cast<const char*>(start.data()), start.size()});
    transform.apply_at(shifted.data(), shifted.size(), 0);
    const std::span<const uint8_t> output(shifted.data(), shifted.size());
    if (source.ended() || output.size() >= kFileStartSize ||
        (!output.empty() && only_other_can_follow(output))) {
      looks =
          file_start(output.first(std::min(output.size(), kFileStartSize))) != FileStart::kOther;
      return true;
    }
    if (!source.read_ahead_more()) return false;
  }
}

}  // namespace

PassResult run_classic_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                              PassObserver& observer) {
  const BlockTransform transform(derive_keystream(request.sequence), request.direction);
  if (request.direction == Direction::kEncrypt) {
    bool looks = false;
    if (!would_look_sealed(source, transform, looks)) return {PassOutcome::kReadFailed, errno};
    if (looks) return {PassOutcome::kLooksSealed, 0};
  }
  const ChunkTransform shift = [&transform](const Chunk& chunk) -> ptrdiff_t {
    transform.apply_at(chunk.data, chunk.size, chunk.offset);
    return static_cast<ptrdiff_t>(chunk.size);
  };
  // One thread reads and shifts while the caller writes.
  PipelineSetup setup{};
  setup.read_size = kClassicBlock;
  setup.buffer_size = kClassicBlock;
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
