// The sealed format's layout and keys, as doc/sealed-format.md lays them down: the header's
// fields and bytes, the keys made from the sequence, and each chunk's nonce.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/sealed/cost.h"

namespace quindora::sealed::format {

inline constexpr std::array<uint8_t, 8> kMagic = {0x89, 'Q', 'S', 'E', 'A', 'L', '\r', '\n'};
inline constexpr uint8_t kVersion = 1;

inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kFileNonceSize = 16;
inline constexpr size_t kMacSize = 32;
inline constexpr size_t kKeySize = 32;
inline constexpr size_t kTagSize = 16;
inline constexpr size_t kChunkNonceSize = 24;

// Where the fields sit in the header.
inline constexpr size_t kVersionAt = 8;
inline constexpr size_t kPassesAt = 9;
inline constexpr size_t kMemoryAt = 13;
inline constexpr size_t kSaltAt = 17;
inline constexpr size_t kFileNonceAt = kSaltAt + kSaltSize;
inline constexpr size_t kMacAt = kFileNonceAt + kFileNonceSize;
inline constexpr size_t kHeaderSize = kMacAt + kMacSize;  // 81

// Plaintext bytes of every chunk but the last; on disk each is followed by its tag.
inline constexpr size_t kChunkSize = 256 * 1024;
inline constexpr size_t kSealedChunkSize = kChunkSize + kTagSize;
// The counter has 7 bytes in the nonce.
inline constexpr uint64_t kMaxChunks = uint64_t{1} << 56;

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

struct Header {
  uint8_t version = kVersion;
  Cost cost;
  std::array<uint8_t, kSaltSize> salt{};
  std::array<uint8_t, kFileNonceSize> file_nonce{};
  std::array<uint8_t, kMacSize> mac{};
};

// The two keys made from the sequence, never used for anything else.
struct Keys {
  uint8_t header[kKeySize];
  uint8_t payload[kKeySize];
};

HeaderBytes encode(const Header& header);
// The fields of `bytes`, whatever their values; the magic is not looked at.
Header decode(const HeaderBytes& bytes);

// Argon2id of the sequence with the header's salt and cost, then the header and payload
// keys from it. False when there is no memory for Argon2id.
bool derive_keys(std::span<const uint8_t> sequence, const Header& header, Keys& keys);

// The MAC of the header's bytes before the MAC itself.
std::array<uint8_t, kMacSize> header_mac(const Keys& keys, const HeaderBytes& bytes);
// Compares in constant time.
bool header_mac_matches(const Keys& keys, const HeaderBytes& bytes);

std::array<uint8_t, kChunkNonceSize> chunk_nonce(const Header& header, uint64_t index, bool last);

}  // namespace quindora::sealed::format
