#include "cipher/classic_engine.h"

#include <algorithm>

#include "cipher/format_start.h"
#include "cipher/keystream.h"
#include "cipher/pass_pipeline.h"
#include "system/cpus.h"
#include "system/secret.h"

namespace quindora {

namespace {

// The transform is a few vector adds a byte: one thread reading and shifting beside the
// one that writes keeps up with the copying, which is the bound. On one CPU, or where the
// system's hand-off costs as much as it gives, the caller does it all.
unsigned classic_threads() {
  return usable_cpus() > 1 && copy_gains_by_second_thread() ? 2 : 1;
}

// Encrypting: true when the output would begin like a file of another format, which `u`
// would then take for one and never unencrypt. The source's start is read ahead (and
// shifted in a copy) until it rules that out, or up to the bytes `u` looks at, or to its
// end: from a file at once, from a pipe often after its first few bytes, so that a pass
// from a pipe still writes what comes as it comes. `whole` tells whether all that `u` looks
// at was seen.
Result<bool> would_look_sealed(PassSource& source, const BlockTransform& transform, bool& whole) {
  Secret shifted(PassSource::kMaxAhead);
  for (;;) {
    const std::span<const uint8_t> start = source.ahead();
    shifted.clear();
    shifted.append({reinterpret_cast<const char*>(start.data()), start.size()});
    transform.apply_at(shifted.data(), shifted.size(), 0);
    const std::span<const uint8_t> output(shifted.data(), shifted.size());
    whole = source.ended() || output.size() >= kFileStartSize;
    if (whole || (!output.empty() && only_other_can_follow(output))) {
      return file_start(output.first(std::min(output.size(), kFileStartSize))) != FileStart::kOther;
    }
    if (const Result<void> more = source.read_ahead_more(); !more) return more.error();
  }
}

// The output's start as it is written, for a pass that began writing before it had all
// that `u` looks at: `u` also finds the intro or the armor's line further on. The chunks
// come in order, from the one thread that shifts them.
class OutputStart {
 public:
  // False when the output so far would look sealed after all.
  bool still_other(const Chunk& chunk) {
    if (checked_) return true;
    seen_.append({reinterpret_cast<const char*>(chunk.data), chunk.size});  // up to its capacity
    if (!seen_.full() && !chunk.last) return true;
    checked_ = true;
    return file_start({seen_.data(), seen_.size()}) == FileStart::kOther;
  }

 private:
  Secret seen_{kFileStartSize};  // the output of zeros is the keystream itself
  bool checked_ = false;
};

}  // namespace

PassResult run_classic_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                              PassObserver& observer) {
  const BlockTransform transform(derive_keystream(request.sequence), request.direction);
  bool start_seen_whole = true;
  if (request.direction == Direction::kEncrypt) {
    const Result<bool> looks = would_look_sealed(source, transform, start_seen_whole);
    if (!looks) return {looks.error()};
    if (*looks) return {PassOutcome::kLooksSealed, 0};
  }
  OutputStart output_start;
  const ChunkTransform shift = [&](const Chunk& chunk) -> ptrdiff_t {
    transform.apply_at(chunk.data, chunk.size, chunk.offset);
    if (!start_seen_whole && !output_start.still_other(chunk)) return -1;
    return static_cast<ptrdiff_t>(chunk.size);
  };
  // One thread reads and shifts while the caller writes.
  PipelineSetup setup{};
  setup.read_size = kClassicBlock;
  setup.buffer_size = kClassicBlock;
  setup.threads = classic_threads();
  setup.writer_reads = false;
  setup.refused = {PassOutcome::kLooksSealed, 0};  // an output start found sealed late
  uint64_t shown = 0;  // each block written once in the count, an empty end never
  const PipelineResult pipeline =
      run_pipeline(source, sink, setup, shift, [&](uint64_t, uint64_t written) {
        if (written == shown) return;
        shown = written;
        observer.on_progress(written);
      });
  // A destination that could not be opened or written is the pipeline's failure too: the
  // sink's write returned it.
  if (pipeline.outcome != PassOutcome::kDone) return {pipeline.outcome, pipeline.error};
  if (const Result<void> finished = sink.finish(); !finished) return {finished.error()};
  return {};
}

}  // namespace quindora
