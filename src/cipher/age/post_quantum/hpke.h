// HPKE's base mode (RFC 9180) on the hybrid KEM, with HKDF-SHA-256 and ChaCha20-Poly1305:
// the suite of age's mlkem768x25519 stanzas. The key schedule is built on libcrypto's HKDF
// and the messages sealed with its ChaCha20-Poly1305.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cipher/age/post_quantum/hybrid_kem.h"
#include "cipher/age/primitives.h"

namespace quindora::age::pq {

// The suite's identifiers: the KEM, HKDF-SHA-256, ChaCha20-Poly1305.
inline constexpr uint16_t kKemId = 0x647a;
inline constexpr uint16_t kKdfId = 0x0001;
inline constexpr uint16_t kAeadId = 0x0003;

// What the key schedule gives a context: the AEAD key and the nonce of the first message.
struct HpkeKeys {
  Key key{};
  AeadNonce base_nonce{};
};

// The base mode's key schedule for a shared secret and an info text.
HpkeKeys key_schedule(const SharedSecret& shared_secret, std::span<const uint8_t> info);

// Message number `sequence` of a context: sealed with the base nonce XORed with it.
std::vector<uint8_t> seal_message(const HpkeKeys& keys, uint64_t sequence,
                                  std::span<const uint8_t> aad, std::span<const uint8_t> plaintext);
// Empty when the tag does not verify (or the message is shorter than a tag).
std::optional<std::vector<uint8_t>> open_message(const HpkeKeys& keys, uint64_t sequence,
                                                 std::span<const uint8_t> aad,
                                                 std::span<const uint8_t> sealed);

}  // namespace quindora::age::pq
