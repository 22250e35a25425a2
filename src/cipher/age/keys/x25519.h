// The X25519 kind: recipients "age1..." (Bech32, lower case), identities
// "AGE-SECRET-KEY-1..." (Bech32, upper case), and the "X25519" stanza: an ephemeral share,
// HKDF-SHA-256 over the shared secret, the file key sealed with ChaCha20-Poly1305.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cipher/age/keys/key_kind.h"

namespace quindora::age {

inline constexpr size_t kX25519Size = 32;

extern const KeyKind kX25519Kind;

// The "age1..." text of an X25519 public key, and the public key of a secret one.
std::string x25519_recipient_text(std::span<const uint8_t, kX25519Size> public_key);
std::array<uint8_t, kX25519Size> x25519_public_key(std::span<const uint8_t, kX25519Size> secret);

// The wrap and the unwrap both X25519 stanzas and ssh-ed25519 ones make: HKDF over the
// shared secret with the salt share || recipient and the kind's info, then the file key
// sealed or opened with ChaCha20-Poly1305 and a zero nonce. The body must be 32 bytes.
void seal_file_key(std::span<const uint8_t> shared, std::span<const uint8_t> salt,
                   std::string_view info, FileKeyView file_key, std::vector<uint8_t>& body);
bool open_file_key(std::span<const uint8_t> shared, std::span<const uint8_t> salt,
                   std::string_view info, std::span<const uint8_t> body, FileKeySlot file_key);

}  // namespace quindora::age
