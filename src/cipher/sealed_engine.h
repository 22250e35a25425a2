// The earlier sealed format's engine: opens a file that version 1.0 sealed (any direction
// but Direction::kSeal, for a source that begins with that format's magic). Sealing writes
// age files now (cipher/age_engine.h); this engine's sealing stays for its tests.
#pragma once

#include "cipher/engine.h"

namespace quindora {

// The count the observer hears is of plaintext bytes. Opening writes nothing before the
// header and the first chunk verified.
PassResult run_sealed_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                             PassObserver& observer);

// Takes what begins like a file of the earlier format, unless it is to be sealed.
extern const EngineChoice kSealedEngine;

}  // namespace quindora
