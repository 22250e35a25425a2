#include "cipher/sealed_engine.h"

#include <cerrno>

#include "cipher/sealed/sealed_stream.h"

namespace quindora {

namespace {

PassResult result_of(const sealed::Result& result, bool sealing) {
  switch (result.status) {
    case sealed::Status::done:
      return {};
    case sealed::Status::read_error:
      return {PassOutcome::kReadFailed, result.error};
    case sealed::Status::write_error:
      return {PassOutcome::kWriteFailed, result.error};
    case sealed::Status::out_of_memory:
      return {sealing ? PassOutcome::kSealFailed : PassOutcome::kOpenSealedFailed, ENOMEM};
    case sealed::Status::not_sealed:
    case sealed::Status::unsupported_version:
      return {PassOutcome::kNotSealed, 0};
    case sealed::Status::cost_out_of_bounds:
      // Sealing takes the program's own cost, which is always within bounds.
      if (sealing) return {PassOutcome::kSealFailed, EINVAL};
      return {PassOutcome::kCostRefused, 0};
    case sealed::Status::wrong_sequence:
      return {PassOutcome::kWrongSequence, 0};
    case sealed::Status::damaged:
      return {PassOutcome::kDamaged, 0};
  }
  return {PassOutcome::kDamaged, 0};
}

}  // namespace

PassResult run_sealed_engine(const PassRequest& request, PassSource& source, Sink& sink,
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
  const PassResult result = result_of(outcome, sealing);
  if (result.failed()) return result;
  return sink.finish();
}

const EngineChoice kSealedEngine = {
    sealed::kMagicSize,
    [](Direction direction, std::span<const uint8_t> start) {
      return direction == Direction::kSeal || sealed::looks_sealed(start);
    },
    run_sealed_engine,
};

}  // namespace quindora
