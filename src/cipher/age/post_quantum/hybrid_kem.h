// The hybrid post-quantum KEM of age's mlkem768x25519 keys: ML-KEM-768 and X25519 side by
// side, their shared secrets bound together with SHA3-256 (the construction known as
// X-Wing). Every primitive is libcrypto's (3.5 or later: ML-KEM-768, X25519, SHA3-256,
// SHAKE256); this file only puts them together. Built only when libcrypto has ML-KEM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quindora::age::pq {

inline constexpr size_t kSeedSize = 32;  // the identity: the secret all else comes from
inline constexpr size_t kMlKemPublicSize = 1184;
inline constexpr size_t kMlKemCiphertextSize = 1088;
inline constexpr size_t kX25519Size = 32;
inline constexpr size_t kRecipientSize = kMlKemPublicSize + kX25519Size;          // 1,216
inline constexpr size_t kEncapsulationSize = kMlKemCiphertextSize + kX25519Size;  // 1,120
inline constexpr size_t kSharedSecretSize = 32;
// What one encapsulation draws: ML-KEM's 32 bytes of randomness, then an X25519 secret.
inline constexpr size_t kEncapsulationRandomSize = 64;

using Seed = std::array<uint8_t, kSeedSize>;
using Recipient = std::array<uint8_t, kRecipientSize>;
using Encapsulation = std::array<uint8_t, kEncapsulationSize>;
using SharedSecret = std::array<uint8_t, kSharedSecretSize>;
using EncapsulationRandom = std::array<uint8_t, kEncapsulationRandomSize>;

struct Encapsulated {
  SharedSecret shared_secret{};
  Encapsulation enc{};
};

// The recipient (public key) of an identity seed: the ML-KEM-768 encapsulation key, then
// the X25519 public key.
Recipient recipient_of(const Seed& seed);

// Whether libcrypto takes the ML-KEM half as an encapsulation key (FIPS 203's check of its
// coefficients) and the X25519 half is not of low order.
bool valid_recipient(const Recipient& recipient);

// A shared secret and its encapsulation for `recipient`, with the system's random numbers
// or with the given ones (known-answer tests). Empty for a recipient that is not valid,
// among them one whose X25519 half is of low order (an all-zero X25519 secret).
std::optional<Encapsulated> encapsulate(const Recipient& recipient);
std::optional<Encapsulated> encapsulate(const Recipient& recipient,
                                        const EncapsulationRandom& randomness);

// The shared secret of `enc` for the identity `seed`. ML-KEM answers any ciphertext (a
// wrong one gives an unrelated secret); empty only for an X25519 half of low order.
std::optional<SharedSecret> decapsulate(const Seed& seed, const Encapsulation& enc);

}  // namespace quindora::age::pq
