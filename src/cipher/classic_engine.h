// The classic engine: every byte shifted by the keystream of the sequence, with nothing
// added.
#pragma once

#include "cipher/engine.h"

namespace quindora {

// Block after block, in order; a thread of its own reads ahead of the writer. The first
// block is read before the sink is written, so a source that cannot be read at all (a
// directory, a device error) leaves an existing destination as it was.
PassResult run_classic_engine(const PassRequest& request, PassSource& source, Sink& sink,
                              PassObserver& observer);

}  // namespace quindora
