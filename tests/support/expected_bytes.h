// The bytes a pass must write, worked out byte by byte from the keystream: the reference
// that the block-wise pass is checked against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "cipher/direction.h"
#include "cipher/keystream.h"

namespace quindora::testing {

// `plain` with byte i raised (encrypt) or lowered (unencrypt) by entry i modulo the length
// of the keystream of `sequence`; copied unchanged for kCopy or an empty sequence.
inline std::string shifted(std::string plain, std::string_view sequence, Direction direction) {
  const Keystream key = derive_keystream(sequence);
  if (key.length == 0 || direction == Direction::kCopy) return plain;
  for (size_t i = 0; i < plain.size(); ++i) {
    const uint8_t shift = key.shift(i % static_cast<size_t>(key.length));
    const auto byte = static_cast<uint8_t>(plain[i]);
    plain[i] = static_cast<char>(direction == Direction::kEncrypt ? byte + shift : byte - shift);
  }
  return plain;
}

// What encrypting `plain` with `sequence` writes.
inline std::string encrypted(std::string plain, std::string_view sequence = "pw") {
  return shifted(std::move(plain), sequence, Direction::kEncrypt);
}

}  // namespace quindora::testing
