// base64 with the standard alphabet, decoded strictly: the age header's form (no padding)
// and the armor's (with padding). Every decoder refuses a text that a writer would not
// have written: any other character, a wrong length, and unused low bits that are not zero.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quindora::age::base64 {

// Without `=` padding, as in the age header.
std::string encode_unpadded(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> decode_unpadded(std::string_view text);

// With `=` padding to a multiple of four characters, as in the armor.
std::optional<std::vector<uint8_t>> decode_padded(std::string_view text);

}  // namespace quindora::age::base64
