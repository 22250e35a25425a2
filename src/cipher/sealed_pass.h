// The sealed engine run as a pass: the observer hears of the same steps as with the classic
// engine, the destination is opened by the pass's own rules, and the engine's verdict comes
// back as a PassResult.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "cipher/destination.h"
#include "cipher/file_pass.h"

namespace quindora {

// Opens the pass's destination as every pass does (file_pass.cpp), telling the observer.
using DestinationOpener = std::function<PassResult()>;

// Seals the source (Direction::kSeal) or opens the sealed source (any other direction)
// into `destination`. `read_already` are the source's first bytes, read to tell a sealed
// file by its start. The destination is opened before the engine starts and finished only
// when the engine is done; after a failure the caller gives it up, as after every pass.
PassResult run_sealed_pass(const PassRequest& request, int source_fd,
                           std::span<const uint8_t> read_already, Destination& destination,
                           const DestinationOpener& open_destination, PassObserver& observer);

}  // namespace quindora
