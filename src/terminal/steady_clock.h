// Milliseconds of the monotonic clock, for the waits and the pacing of the terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace quindora {

inline int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace quindora
