// A text's bytes as the cipher's functions take them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quindora {

inline std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace quindora
