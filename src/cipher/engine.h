// The engines of a pass: each turns the source into what the destination receives, the
// classic shift (cipher/classic_engine.h), age (cipher/age_engine.h) and the earlier sealed
// format's opener (cipher/sealed_engine.h). All of them read the same source (what the pass
// read ahead to tell the format first), write through the same sink, which opens the
// destination only when the engine writes its first byte, and end in the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/destination_sink.h"
#include "cipher/file_pass.h"
#include "cipher/pass_source.h"

namespace quindora {

// Runs the whole transform: reads `source` to its end and writes through `sink`, telling
// `observer` of the progress; finishes the sink when everything is written. On a failure
// the caller gives the sink up.
using Engine = PassResult (*)(const PassRequest& request, PassSource& source, DestinationSink& sink,
                              PassObserver& observer);

// An engine that takes some requests by their direction or by the source's first bytes.
struct EngineChoice {
  size_t start_size;  // bytes of the source's start it looks at (at most PassSource::kMaxAhead)
  bool (*takes)(Direction direction, std::span<const uint8_t> start);
  Engine run;
};

}  // namespace quindora
