#include "cipher/age_engine.h"

#include <algorithm>

#include "cipher/age/age_stream.h"
#include "cipher/format_start.h"

namespace quindora {

PassResult run_age_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                          PassObserver& observer) {
  const bool sealing = request.direction == Direction::kSeal;
  // The passphrase is the text as the user gave it; a request without one (a test's, a
  // tool's) gives the sequence's own bytes.
  const std::string_view text = request.passphrase.empty() ? request.sequence : request.passphrase;
  const std::span<const uint8_t> passphrase(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size());
  // The count shows plaintext bytes, and like the classic count no number before the first.
  const age::Progress progress = [&observer](uint64_t bytes) {
    if (bytes > 0) observer.on_progress(bytes);
  };
  age::Options options;
  options.before_key_derivation = [&observer] { observer.on_key_derivation(); };
  const std::span<const uint8_t> start = source.ahead();
  const bool armored =
      !sealing &&
      file_start(start.first(std::min(start.size(), kFileStartSize))) == FileStart::kAgeArmored;
  const age::Result outcome =
      sealing ? age::seal_stream(source, sink, passphrase, options, progress)
              : age::open_stream(source, armored, sink, passphrase, options, progress);
  // A destination that could not be opened or written is the sink's to tell.
  if (sink.failed()) return sink.failure();
  if (outcome.outcome != PassOutcome::kDone)
    return {outcome.outcome, outcome.error, false, outcome.detail};
  return sink.finish();
}

static_assert(kFileStartSize <= PassSource::kMaxAhead);

const EngineChoice kAgeEngine = {
    kFileStartSize,
    [](Direction direction, std::span<const uint8_t> start) {
      const FileStart kind = file_start(start);
      return direction == Direction::kSeal || kind == FileStart::kAge ||
             kind == FileStart::kAgeArmored;
    },
    run_age_engine,
};

const EngineChoice kNearMissEngine = {
    kFileStartSize,
    [](Direction, std::span<const uint8_t> start) {
      const FileStart kind = file_start(start);
      return kind == FileStart::kNearMiss || kind == FileStart::kDamaged;
    },
    [](const PassRequest&, PassSource& source, DestinationSink&, PassObserver&) {
      const std::span<const uint8_t> start = source.ahead();
      const bool damaged =
          file_start(start.first(std::min(start.size(), kFileStartSize))) == FileStart::kDamaged;
      return PassResult{damaged ? PassOutcome::kDamaged : PassOutcome::kNotSealed, 0};
    },
};

}  // namespace quindora
