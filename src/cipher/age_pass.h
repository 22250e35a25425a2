// The age engine run as a pass: sealing writes an age v1 file with one scrypt stanza,
// opening takes an age file, binary or armored. The destination is opened only once the
// header was made or verified; the engine's verdict comes back as a PassResult.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "cipher/destination.h"
#include "cipher/file_pass.h"

namespace quindora {

// Opens the pass's destination as every pass does (file_pass.cpp), telling the observer.
using AgeDestinationOpener = std::function<PassResult()>;

// Seals the source (Direction::kSeal) or opens the age source (any other direction;
// `armored` when it begins with the armor) into `destination`. `read_already` are the
// source's first bytes. After a failure the caller gives the destination up.
PassResult run_age_pass(const PassRequest& request, int source_fd,
                        std::span<const uint8_t> read_already, bool armored,
                        Destination& destination, const AgeDestinationOpener& open_destination,
                        PassObserver& observer);

}  // namespace quindora
