/*
 * Connects a stream pass to its observer through two callbacks, and finishes the destination only
 * when the stream ended as done.
 */
#include "cipher/stream_engine.h"

namespace quindora {

void tell_key_derivation(StreamOptions& options, PassObserver& observer) {
  options.before_key_derivation = [&observer] { observer.on_key_derivation(); };
}

StreamProgress progress_for(PassObserver& observer) {
  return [&observer](uint64_t bytes) {
    if (bytes > 0) observer.on_progress(bytes);
  };
}

PassResult end_of_stream(const StreamResult& stream, DestinationSink& sink) {
  if (stream.outcome != PassOutcome::kDone) {
    // The cast copies just the Failure part, so detail is copied separately.
    PassResult failed{static_cast<const Failure&>(stream)};
    failed.detail = stream.detail;
    return failed;
  }
  if (const Result<void> finished = sink.finish(); !finished) return PassResult{finished.error()};
  return PassResult{};
}

}  // namespace quindora
