#include "cipher/sealed_engine.h"

#include "cipher/sealed/sealed_stream.h"

namespace quindora {

PassResult run_sealed_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                             PassObserver& observer) {
  const bool sealing = request.direction == Direction::kSeal;
  const std::span<const uint8_t> sequence(reinterpret_cast<const uint8_t*>(request.sequence.data()),
                                          request.sequence.size());
  // The count shows plaintext bytes, and like the classic count no number before the first.
  const sealed::Progress progress = [&observer](uint64_t bytes) {
    if (bytes > 0) observer.on_progress(bytes);
  };
  sealed::Options options;
  options.before_key_derivation = [&observer] { observer.on_key_derivation(); };
  const sealed::Result outcome =
      sealing ? sealed::seal_stream(source, sink, sequence, options, progress)
              : sealed::open_stream(source, sink, sequence, options, progress);
  // A destination that could not be opened or written is the sink's to tell.
  if (sink.failed()) return sink.failure();
  if (outcome.outcome != PassOutcome::kDone)
    return {outcome.outcome, outcome.error, false, outcome.detail};
  return sink.finish();
}

const EngineChoice kSealedEngine = {
    sealed::kMagicSize,
    [](Direction direction, std::span<const uint8_t> start) {
      return direction != Direction::kSeal && sealed::looks_sealed(start);
    },
    run_sealed_engine,
};

}  // namespace quindora
