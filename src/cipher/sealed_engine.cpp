#include "cipher/sealed_engine.h"

#include "cipher/bytes.h"
#include "cipher/sealed/sealed_stream.h"
#include "cipher/stream_engine.h"

namespace quindora {

PassResult run_sealed_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                             PassObserver& observer) {
  sealed::Options options;
  tell_key_derivation(options, observer);
  return end_of_stream(sealed::open_stream(source, sink, bytes_of(request.sequence), options,
                                           progress_for(observer)),
                       sink);
}

const EngineChoice kSealedEngine = {
    sealed::kMagicSize,
    [](Direction direction, std::span<const uint8_t> start) {
      return direction != Direction::kSeal && sealed::looks_sealed(start);
    },
    run_sealed_engine,
};

}  // namespace quindora
