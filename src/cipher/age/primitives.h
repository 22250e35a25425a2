// The age format's primitives, all from libraries: ChaCha20-Poly1305 (IETF), HMAC-SHA-256
// and HKDF-SHA-256 from OpenSSL's libcrypto (its ChaCha20-Poly1305 is the faster of the two
// here) and scrypt, also the faster here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quindora::age {

inline constexpr size_t kKeySize = 32;
inline constexpr size_t kAeadNonceSize = 12;
inline constexpr size_t kTagSize = 16;
inline constexpr size_t kMacSize = 32;

using Key = std::array<uint8_t, kKeySize>;
using AeadNonce = std::array<uint8_t, kAeadNonceSize>;

// HKDF-SHA-256 (RFC 5869): extract with `salt`, expand with `info` into `out`.
void hkdf_sha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt, std::string_view info,
                 std::span<uint8_t> out);

std::array<uint8_t, kMacSize> hmac_sha256(std::span<const uint8_t> key,
                                          std::span<const uint8_t> message);

// Every call throws std::bad_alloc when there is no memory for it, and LibraryRefusal when
// the library refuses it for another reason.

// scrypt with r = 8, p = 1 and N = 2^log2_n. False when there is no memory for it.
bool scrypt(std::span<const uint8_t> passphrase, std::span<const uint8_t> salt, unsigned log2_n,
            std::span<uint8_t> out);

// ChaCha20-Poly1305 without associated data, one context reused for many messages under
// one key (a context per thread: it is not shared).
class Aead {
 public:
  explicit Aead(const Key& key);
  ~Aead();
  Aead(const Aead&) = delete;
  Aead& operator=(const Aead&) = delete;

  // Seals `size` bytes at `data` in place and puts the tag after them (room for it needed).
  void seal(uint8_t* data, size_t size, const AeadNonce& nonce);
  // Opens `size` bytes (ciphertext and tag) in place; false when the tag does not verify.
  // The plaintext is the first size - kTagSize bytes.
  bool open(uint8_t* data, size_t size, const AeadNonce& nonce);

 private:
  void* encrypt_;  // EVP_CIPHER_CTX, kept out of this header
  void* decrypt_;
};

}  // namespace quindora::age
