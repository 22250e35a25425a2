#include "cipher/age/primitives.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "cipher/library_refusal.h"

namespace quindora::age {

namespace {

// What scrypt may take: the largest work factor accepted (22: 4 GiB) and its few KiB of
// blocks. A larger one is the library's refusal, not an allocation tried.
constexpr uint64_t kScryptMemoryBound = (uint64_t{1} << 32) + (uint64_t{1} << 20);

EVP_CIPHER_CTX* context(void* ctx) {
  return static_cast<EVP_CIPHER_CTX*>(ctx);
}

// A failed libcrypto call, by the reason it left on this thread's error queue: running out
// of memory, or a refusal in the library's words.
[[noreturn]] void refused() {
  const unsigned long code = ERR_peek_last_error();
  if (ERR_GET_REASON(code) == ERR_GET_REASON(ERR_R_MALLOC_FAILURE)) {
    ERR_clear_error();
    throw std::bad_alloc();
  }
  const char* library = ERR_lib_error_string(code);
  const char* reason = ERR_reason_error_string(code);
  std::string words = code == 0 ? "no reason given" : "";
  if (code != 0 && library != nullptr && reason != nullptr) {
    words = std::string(library) + ": " + reason;
  } else if (code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    words = text;
  }
  ERR_clear_error();
  throw LibraryRefusal(words);
}

void must(int result) {
  if (result <= 0) refused();
}

EVP_CIPHER_CTX* keyed_context(const Key& key, bool encrypting) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) throw std::bad_alloc();
  const int done =
      encrypting ? EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key.data(), nullptr)
                 : EVP_DecryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key.data(), nullptr);
  if (done <= 0) {
    EVP_CIPHER_CTX_free(ctx);
    refused();
  }
  return ctx;
}

}  // namespace

void hkdf_sha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt, std::string_view info,
                 std::span<uint8_t> out) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) refused();
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (ctx == nullptr) throw std::bad_alloc();
  char digest[] = "SHA256";
  // libcrypto refuses a null pointer even for an empty salt or info.
  uint8_t none = 0;
  const auto at = [&none](const void* data) {
    return data != nullptr ? const_cast<void*>(data) : &none;
  };
  // OSSL_PARAM takes non-const pointers; libcrypto only reads through them.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, at(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, at(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, at(info.data()), info.size()),
      OSSL_PARAM_construct_end()};
  const int derived = EVP_KDF_derive(ctx, out.data(), out.size(), params);
  EVP_KDF_CTX_free(ctx);
  must(derived);
}

std::array<uint8_t, kMacSize> hmac_sha256(std::span<const uint8_t> key,
                                          std::span<const uint8_t> message) {
  std::array<uint8_t, kMacSize> mac{};
  size_t size = 0;
  char digest[] = "SHA256";
  must(EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.data(), key.size(), message.data(),
                 message.size(), mac.data(), mac.size(), &size) != nullptr);
  return mac;
}

bool scrypt(std::span<const uint8_t> passphrase, std::span<const uint8_t> salt, unsigned log2_n,
            std::span<uint8_t> out) {
  // libcrypto's scrypt gives the same bytes as libsodium's and took a fifth less time here
  // (0.60 s against 0.74 s at work factor 18), which is most of a seal's time.
  ERR_clear_error();
  if (EVP_PBE_scrypt(reinterpret_cast<const char*>(passphrase.data()), passphrase.size(),
                     salt.data(), salt.size(), uint64_t{1} << log2_n, 8, 1, kScryptMemoryBound,
                     out.data(), out.size()) == 1)
    return true;
  // An allocation that failed: older libcrypto names it, newer ones leave no reason.
  const unsigned long code = ERR_peek_last_error();
  if (code == 0 || ERR_GET_REASON(code) == ERR_GET_REASON(ERR_R_MALLOC_FAILURE)) {
    ERR_clear_error();
    return false;
  }
  refused();
}

Aead::Aead(const Key& key) : encrypt_(keyed_context(key, true)), decrypt_(nullptr) {
  // A constructor that throws gets no destructor call, so the first context has to be freed here
  // if the second cannot be made.
  try {
    decrypt_ = keyed_context(key, false);
  } catch (...) {
    EVP_CIPHER_CTX_free(context(encrypt_));
    throw;
  }
}

Aead::~Aead() {
  // Freeing a context wipes its key schedule.
  EVP_CIPHER_CTX_free(context(encrypt_));
  EVP_CIPHER_CTX_free(context(decrypt_));
}

void Aead::seal(uint8_t* data, size_t size, const AeadNonce& nonce) {
  EVP_CIPHER_CTX* ctx = context(encrypt_);
  int out = 0;
  // The null cipher and key keep those set at construction; only the nonce changes. It must not
  // repeat for another message under the same key.
  must(EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()));
  if (size > 0) must(EVP_EncryptUpdate(ctx, data, &out, data, static_cast<int>(size)));
  // Adds no ciphertext for this cipher, but completes the tag, which can be fetched only
  // afterwards.
  must(EVP_EncryptFinal_ex(ctx, data + size, &out));
  must(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kTagSize, data + size));
}

bool Aead::open(uint8_t* data, size_t size, const AeadNonce& nonce) {
  if (size < kTagSize) return false;
  EVP_CIPHER_CTX* ctx = context(decrypt_);
  const size_t text = size - kTagSize;
  int out = 0;
  must(EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()));
  // The text is decrypted in place before the tag is checked, so after a false result the buffer
  // holds unverified bytes that must not be used. For size 20, text is 4 and the tag starts at
  // data + 4.
  if (text > 0) must(EVP_DecryptUpdate(ctx, data, &out, data, static_cast<int>(text)));
  must(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kTagSize, data + text));
  uint8_t rest[kTagSize];
  return EVP_DecryptFinal_ex(ctx, rest, &out) > 0;
}

}  // namespace quindora::age
