#include "cipher/age_engine.h"

#include <algorithm>

#include "cipher/age/age_stream.h"
#include "cipher/bytes.h"
#include "cipher/format_start.h"
#include "cipher/stream_engine.h"

namespace quindora {

PassResult run_age_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                          PassObserver& observer) {
  const bool sealing = request.direction == Direction::kSeal;
  // The passphrase is the text as the user gave it; a request without one (a test's, a
  // tool's) gives the sequence's own bytes.
  const std::string_view text = request.passphrase.empty() ? request.sequence : request.passphrase;
  const std::span<const uint8_t> passphrase = bytes_of(text);
  const StreamProgress progress = progress_for(observer);
  age::Options options;
  tell_key_derivation(options, observer);
  options.recipients = request.recipients;
  options.identities = request.identities;
  options.armored = request.armored;
  const std::span<const uint8_t> start = source.ahead();
  const bool armored =
      !sealing &&
      file_start(start.first(std::min(start.size(), kFileStartSize))) == FileStart::kAgeArmored;
  return end_of_stream(sealing
                           ? age::seal_stream(source, sink, passphrase, options, progress)
                           : age::open_stream(source, armored, sink, passphrase, options, progress),
                       sink);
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
