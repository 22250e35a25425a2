// The age engine: seals the source as an age v1 file with one scrypt stanza
// (Direction::kSeal), or opens an age file, binary or armored (any other direction, for a
// source that begins like one). Beside it, the refusal of a start that only comes near a
// sealed format.
#pragma once

#include "cipher/engine.h"

namespace quindora {

// The count the observer hears is of plaintext bytes. Opening writes nothing before the
// header and the first chunk verified.
PassResult run_age_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                          PassObserver& observer);

// Takes what is to be sealed, and what begins like an age file.
extern const EngineChoice kAgeEngine;
// Takes a source to unencrypt that begins near a sealed format's start, or like one gone
// wrong (cut short, behind other bytes), and refuses it: unencrypted the classic way it
// would give noise with status 0.
extern const EngineChoice kNearMissEngine;

}  // namespace quindora
