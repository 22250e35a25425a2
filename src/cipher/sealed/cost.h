// The cost of the key derivation (Argon2id), stored in every sealed file's header so that it
// can rise later while old files still open.
#pragma once

#include <cstdint>

namespace quindora::sealed {

struct Cost {
  uint32_t passes = 0;      // Argon2id's time cost
  uint32_t memory_kib = 0;  // Argon2id's memory cost, in KiB

  friend bool operator==(const Cost&, const Cost&) = default;
};

// About half a second and 256 MiB on the development machine.
inline constexpr Cost kDefaultCost{3, 256 * 1024};
// Argon2id's own minimums: cheap enough for tests.
inline constexpr Cost kMinCost{1, 8};
// The most a header may ask for and still be opened: a hostile file cannot ask for more
// than 1 GiB of memory and a few seconds.
inline constexpr Cost kMaxCost{8, 1024 * 1024};

inline bool within(const Cost& cost, const Cost& low, const Cost& high) {
  return cost.passes >= low.passes && cost.passes <= high.passes &&
         cost.memory_kib >= low.memory_kib && cost.memory_kib <= high.memory_kib;
}

}  // namespace quindora::sealed
