// The classic engine: every byte shifted by the keystream of the sequence, with nothing
// added.
#pragma once

#include "cipher/engine.h"

namespace quindora {

// Bytes the classic engine reads, shifts and writes at a time.
inline constexpr size_t kClassicBlock = 256 * 1024;

// Block after block, in order; a thread of its own reads ahead of the writer. The first
// block is read before the sink is written, so a source that cannot be read at all (a
// directory, a device error) leaves an existing destination as it was.
PassResult run_classic_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                              PassObserver& observer);

}  // namespace quindora
