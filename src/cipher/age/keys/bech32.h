// Bech32 (BIP-173, the checksum constant 1), the text form of age's keys: a human-readable
// part, the separator "1", 5-bit groups in a 32-letter alphabet, a 6-letter checksum.
// Decoding is strict: mixed case, a foreign letter, a bad checksum or bad padding bits are
// refused. BIP-173's 90-letter limit is not applied: age's longer keys exceed it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quindora::age::bech32 {

struct Decoded {
  std::string hrp;  // in lower case, as the checksum covers it
  std::vector<uint8_t> data;
  bool upper_case = false;  // the text was written in upper case
};

// The text for `hrp` (lower case) and the 8-bit `data`, in lower case.
std::string encode(std::string_view hrp, std::span<const uint8_t> data);
// The same for 5-bit groups as they are (each below 32).
std::string encode_groups(std::string_view hrp, std::span<const uint8_t> groups);
// The human-readable part and 5-bit groups regrouped to bytes; nullopt when the text is not
// valid Bech32 carrying whole bytes.
std::optional<Decoded> decode(std::string_view text);
// Only the Bech32 rules (the checksum over 5-bit groups), for texts whose groups need not
// make whole bytes: the groups themselves.
std::optional<std::vector<uint8_t>> decode_groups(std::string_view text, std::string& hrp);

}  // namespace quindora::age::bech32
