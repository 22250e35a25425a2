// The sealed engine: seals the source (Direction::kSeal) or opens a sealed one (any other
// direction, for a source that begins with the sealed format's magic).
#pragma once

#include "cipher/engine.h"

namespace quindora {

// The count the observer hears is of plaintext bytes. Opening writes nothing before the
// header and the first chunk verified.
PassResult run_sealed_engine(const PassRequest& request, PassSource& source, Sink& sink,
                             PassObserver& observer);

// Takes what is to be sealed, and what begins like a sealed file.
extern const EngineChoice kSealedEngine;

}  // namespace quindora
