#include "cipher/age/post_quantum/hybrid_kem.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <new>

namespace quindora::age::pq {

namespace {

constexpr size_t kMlKemSeedSize = 64;  // FIPS 203's d and z
constexpr size_t kExpandedSize = kMlKemSeedSize + kX25519Size;
// Binds the combined secret to this construction: "\.//^\" in ASCII.
constexpr std::array<uint8_t, 6> kCombinerLabel = {0x5c, 0x2e, 0x2f, 0x2f, 0x5e, 0x5c};
constexpr const char* kMlKem = "ML-KEM-768";

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// libcrypto fails the calls checked with this only for want of memory.
void must(int result) {
  if (result <= 0) throw std::bad_alloc();
}

template <typename T>
T checked(T pointer) {
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

// A secret that is wiped when it goes.
template <size_t N>
struct Wiped {
  std::array<uint8_t, N> bytes{};
  Wiped() = default;
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// SHAKE256(seed) to 96 bytes: ML-KEM-768's key-generation seed, then the X25519 secret.
void expand(const Seed& seed, Wiped<kExpandedSize>& out) {
  const MdCtx ctx(checked(EVP_MD_CTX_new()));
  must(EVP_DigestInit_ex(ctx.get(), EVP_shake256(), nullptr));
  must(EVP_DigestUpdate(ctx.get(), seed.data(), seed.size()));
  must(EVP_DigestFinalXOF(ctx.get(), out.bytes.data(), out.bytes.size()));
}

// The ML-KEM-768 key pair generated from its 64-byte seed.
Pkey mlkem_from_seed(std::span<const uint8_t> seed) {
  const PkeyCtx ctx(checked(EVP_PKEY_CTX_new_from_name(nullptr, kMlKem, nullptr)));
  must(EVP_PKEY_keygen_init(ctx.get()));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED,
                                        const_cast<uint8_t*>(seed.data()), seed.size()),
      OSSL_PARAM_construct_end()};
  must(EVP_PKEY_CTX_set_params(ctx.get(), params));
  EVP_PKEY* key = nullptr;
  must(EVP_PKEY_generate(ctx.get(), &key));
  return Pkey(key);
}

// The encapsulation key as libcrypto's key; empty when libcrypto refuses it.
Pkey mlkem_public(std::span<const uint8_t> encapsulation_key) {
  return Pkey(EVP_PKEY_new_raw_public_key_ex(nullptr, kMlKem, nullptr, encapsulation_key.data(),
                                             encapsulation_key.size()));
}

Pkey x25519_private(std::span<const uint8_t> secret) {
  return Pkey(checked(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size())));
}

void x25519_public_of(std::span<const uint8_t> secret, std::span<uint8_t, kX25519Size> out) {
  const Pkey key = x25519_private(secret);
  size_t size = out.size();
  must(EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size));
}

// X25519(secret, peer); false when the result is all zero (a peer of low order), which
// libcrypto refuses to derive.
bool x25519(std::span<const uint8_t> secret, std::span<const uint8_t> peer,
            std::span<uint8_t, kX25519Size> out) {
  const Pkey own = x25519_private(secret);
  const Pkey other(
      checked(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size())));
  const PkeyCtx ctx(checked(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr)));
  must(EVP_PKEY_derive_init(ctx.get()));
  must(EVP_PKEY_derive_set_peer_ex(ctx.get(), other.get(), 0));
  size_t size = out.size();
  if (EVP_PKEY_derive(ctx.get(), out.data(), &size) <= 0 || size != out.size()) return false;
  return std::any_of(out.begin(), out.end(), [](uint8_t byte) { return byte != 0; });
}

// SHA3-256(ss_PQ ‖ ss_T ‖ ct_T ‖ ek_T ‖ label).
SharedSecret combine(std::span<const uint8_t> mlkem_secret, std::span<const uint8_t> x25519_secret,
                     std::span<const uint8_t> x25519_ciphertext,
                     std::span<const uint8_t> x25519_public) {
  const MdCtx ctx(checked(EVP_MD_CTX_new()));
  must(EVP_DigestInit_ex(ctx.get(), EVP_sha3_256(), nullptr));
  for (const std::span<const uint8_t> part :
       {mlkem_secret, x25519_secret, x25519_ciphertext, x25519_public,
        std::span<const uint8_t>(kCombinerLabel)}) {
    must(EVP_DigestUpdate(ctx.get(), part.data(), part.size()));
  }
  SharedSecret out{};
  unsigned int size = 0;
  must(EVP_DigestFinal_ex(ctx.get(), out.data(), &size));
  return out;
}

std::span<const uint8_t> mlkem_part(const Recipient& recipient) {
  return std::span(recipient).first<kMlKemPublicSize>();
}

std::span<const uint8_t> x25519_part(const Recipient& recipient) {
  return std::span(recipient).last<kX25519Size>();
}

}  // namespace

Recipient recipient_of(const Seed& seed) {
  Wiped<kExpandedSize> expanded;
  expand(seed, expanded);
  const std::span<const uint8_t> secrets(expanded.bytes);
  const Pkey mlkem = mlkem_from_seed(secrets.first<kMlKemSeedSize>());
  Recipient recipient{};
  size_t size = kMlKemPublicSize;
  must(EVP_PKEY_get_raw_public_key(mlkem.get(), recipient.data(), &size));
  if (size != kMlKemPublicSize) throw std::bad_alloc();
  x25519_public_of(secrets.last<kX25519Size>(), std::span(recipient).last<kX25519Size>());
  return recipient;
}

bool valid_recipient(const Recipient& recipient) {
  if (mlkem_public(mlkem_part(recipient)) == nullptr) return false;
  // A point of low order gives an all-zero secret with any scalar: try one.
  Wiped<kX25519Size> scalar;
  scalar.bytes[0] = 9;
  Wiped<kX25519Size> shared;
  return x25519(scalar.bytes, x25519_part(recipient), shared.bytes);
}

std::optional<Encapsulated> encapsulate(const Recipient& recipient) {
  Wiped<kEncapsulationRandomSize> randomness;
  must(RAND_priv_bytes(randomness.bytes.data(), static_cast<int>(randomness.bytes.size())));
  return encapsulate(recipient, randomness.bytes);
}

std::optional<Encapsulated> encapsulate(const Recipient& recipient,
                                        const EncapsulationRandom& randomness) {
  const Pkey mlkem = mlkem_public(mlkem_part(recipient));
  if (mlkem == nullptr) return std::nullopt;
  const std::span<const uint8_t> random(randomness);
  Encapsulated out;
  const std::span<uint8_t> enc(out.enc);

  // ML-KEM-768 with its 32 bytes of randomness given, as FIPS 203's Encaps_internal.
  const PkeyCtx ctx(checked(EVP_PKEY_CTX_new_from_pkey(nullptr, mlkem.get(), nullptr)));
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_KEM_PARAM_IKME,
                                                           const_cast<uint8_t*>(random.data()), 32),
                         OSSL_PARAM_construct_end()};
  must(EVP_PKEY_encapsulate_init(ctx.get(), params));
  Wiped<kSharedSecretSize> mlkem_secret;
  size_t ciphertext_size = kMlKemCiphertextSize;
  size_t secret_size = kSharedSecretSize;
  must(EVP_PKEY_encapsulate(ctx.get(), enc.data(), &ciphertext_size, mlkem_secret.bytes.data(),
                            &secret_size));
  if (ciphertext_size != kMlKemCiphertextSize || secret_size != kSharedSecretSize) {
    throw std::bad_alloc();
  }

  // X25519 with the other 32 bytes as the ephemeral secret.
  const std::span<const uint8_t> ephemeral = random.last<kX25519Size>();
  const std::span<uint8_t, kX25519Size> x25519_ciphertext = enc.last<kX25519Size>();
  x25519_public_of(ephemeral, x25519_ciphertext);
  Wiped<kX25519Size> x25519_secret;
  if (!x25519(ephemeral, x25519_part(recipient), x25519_secret.bytes)) return std::nullopt;

  out.shared_secret =
      combine(mlkem_secret.bytes, x25519_secret.bytes, x25519_ciphertext, x25519_part(recipient));
  return out;
}

std::optional<SharedSecret> decapsulate(const Seed& seed, const Encapsulation& enc) {
  Wiped<kExpandedSize> expanded;
  expand(seed, expanded);
  const std::span<const uint8_t> secrets(expanded.bytes);
  const std::span<const uint8_t> x25519_secret_key = secrets.last<kX25519Size>();
  const std::span<const uint8_t> x25519_ciphertext = std::span(enc).last<kX25519Size>();

  Wiped<kX25519Size> x25519_secret;
  if (!x25519(x25519_secret_key, x25519_ciphertext, x25519_secret.bytes)) return std::nullopt;
  std::array<uint8_t, kX25519Size> x25519_public{};
  x25519_public_of(x25519_secret_key, x25519_public);

  const Pkey mlkem = mlkem_from_seed(secrets.first<kMlKemSeedSize>());
  const PkeyCtx ctx(checked(EVP_PKEY_CTX_new_from_pkey(nullptr, mlkem.get(), nullptr)));
  must(EVP_PKEY_decapsulate_init(ctx.get(), nullptr));
  Wiped<kSharedSecretSize> mlkem_secret;
  size_t secret_size = kSharedSecretSize;
  must(EVP_PKEY_decapsulate(ctx.get(), mlkem_secret.bytes.data(), &secret_size, enc.data(),
                            kMlKemCiphertextSize));
  if (secret_size != kSharedSecretSize) throw std::bad_alloc();
  return combine(mlkem_secret.bytes, x25519_secret.bytes, x25519_ciphertext, x25519_public);
}

}  // namespace quindora::age::pq
