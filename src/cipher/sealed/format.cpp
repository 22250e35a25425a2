/*
 * Turns a header into its 81 bytes and back, and makes the keys, MAC and nonces that tie a file
 * together. derive_keys has to run first, since the MAC needs the header key it fills in. encode
 * and decode copy fields without judging them, so checking the magic, version and cost is left to
 * their callers.
 */
#include "cipher/sealed/format.h"

#include <sodium.h>

#include <algorithm>
#include <string_view>

#include "system/secret.h"

namespace quindora::sealed::format {

namespace {

// The labels are what make the two keys differ, as both come from the same master. Changing one
// changes its key, and existing files would no longer open.
constexpr std::string_view kHeaderKeyLabel = "quindorall sealed v1 header";
constexpr std::string_view kPayloadKeyLabel = "quindorall sealed v1 payload";

// Least significant byte first on any machine: 262144 (0x00040000) is stored as 00 00 04 00.
void put_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_u32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

void keyed_blake2b(uint8_t* out, const uint8_t* key, std::string_view label) {
  crypto_generichash(out, kKeySize, reinterpret_cast<const unsigned char*>(label.data()),
                     label.size(), key, kKeySize);
}

}  // namespace

HeaderBytes encode(const Header& header) {
  HeaderBytes bytes{};
  std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
  bytes[kVersionAt] = header.version;
  put_u32(&bytes[kPassesAt], header.cost.passes);
  put_u32(&bytes[kMemoryAt], header.cost.memory_kib);
  std::copy(header.salt.begin(), header.salt.end(), bytes.begin() + kSaltAt);
  std::copy(header.file_nonce.begin(), header.file_nonce.end(), bytes.begin() + kFileNonceAt);
  std::copy(header.mac.begin(), header.mac.end(), bytes.begin() + kMacAt);
  return bytes;
}

Header decode(const HeaderBytes& bytes) {
  Header header;
  header.version = bytes[kVersionAt];
  header.cost = {get_u32(&bytes[kPassesAt]), get_u32(&bytes[kMemoryAt])};
  std::copy_n(bytes.begin() + kSaltAt, kSaltSize, header.salt.begin());
  std::copy_n(bytes.begin() + kFileNonceAt, kFileNonceSize, header.file_nonce.begin());
  std::copy_n(bytes.begin() + kMacAt, kMacSize, header.mac.begin());
  return header;
}

bool derive_keys(std::span<const uint8_t> sequence, const Header& header, Keys& keys) {
  Secret master(kKeySize);
  // libsodium counts the memory in bytes; Argon2id itself in KiB.
  if (crypto_pwhash(master.data(), kKeySize, reinterpret_cast<const char*>(sequence.data()),
                    sequence.size(), header.salt.data(), header.cost.passes,
                    size_t{header.cost.memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  keyed_blake2b(keys.header, master.data(), kHeaderKeyLabel);
  keyed_blake2b(keys.payload, master.data(), kPayloadKeyLabel);
  return true;
}

// Covers the first 49 bytes, so the result is the same whether the MAC field is still zero or
// already filled.
std::array<uint8_t, kMacSize> header_mac(const Keys& keys, const HeaderBytes& bytes) {
  std::array<uint8_t, kMacSize> mac{};
  crypto_generichash(mac.data(), mac.size(), bytes.data(), kMacAt, keys.header, kKeySize);
  return mac;
}

bool header_mac_matches(const Keys& keys, const HeaderBytes& bytes) {
  const std::array<uint8_t, kMacSize> expected = header_mac(keys, bytes);
  // crypto_verify_32 compares exactly 32 bytes, which kMacSize has to equal.
  return crypto_verify_32(expected.data(), &bytes[kMacAt]) == 0;
}

std::array<uint8_t, kChunkNonceSize> chunk_nonce(const Header& header, uint64_t index, bool last) {
  std::array<uint8_t, kChunkNonceSize> nonce{};
  std::copy(header.file_nonce.begin(), header.file_nonce.end(), nonce.begin());
  // The counter goes in most significant byte first, after the 16 bytes of file nonce: for a last
  // chunk at index 258, bytes 21 and 22 are 1 and 2, and byte 23, the flag, is 1.
  for (size_t i = 0; i < 7; ++i)
    nonce[kFileNonceSize + i] = static_cast<uint8_t>(index >> (8 * (6 - i)));
  nonce[kChunkNonceSize - 1] = last ? 1 : 0;
  return nonce;
}

}  // namespace quindora::sealed::format
