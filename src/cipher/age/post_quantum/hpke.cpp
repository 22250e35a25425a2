#include "cipher/age/post_quantum/hpke.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace quindora::age::pq {

namespace {

constexpr size_t kHashSize = 32;
constexpr uint8_t kBaseMode = 0x00;

void must(int result) {
  if (result <= 0) throw std::bad_alloc();
}

// Grows `to` first and copies after: GCC 12's range insert warns falsely for Windows.
void append(std::vector<uint8_t>& to, const void* bytes, size_t size) {
  if (size == 0) return;
  const size_t at = to.size();
  to.resize(at + size);
  std::memcpy(to.data() + at, bytes, size);
}

void append(std::vector<uint8_t>& to, std::span<const uint8_t> bytes) {
  append(to, bytes.data(), bytes.size());
}

void append(std::vector<uint8_t>& to, std::string_view text) {
  append(to, text.data(), text.size());
}

void append_u16(std::vector<uint8_t>& to, uint16_t value) {
  to.push_back(static_cast<uint8_t>(value >> 8));
  to.push_back(static_cast<uint8_t>(value));
}

// "HPKE-v1" ‖ suite_id, the prefix of every labeled input; suite_id = "HPKE" ‖ the ids.
std::vector<uint8_t> labeled(std::string_view label) {
  std::vector<uint8_t> out;
  append(out, "HPKE-v1");
  append(out, "HPKE");
  append_u16(out, kKemId);
  append_u16(out, kKdfId);
  append_u16(out, kAeadId);
  append(out, label);
  return out;
}

// A labeled buffer that holds secrets and is wiped when it goes.
struct WipedBytes {
  std::vector<uint8_t> bytes;
  explicit WipedBytes(std::vector<uint8_t> from) : bytes(std::move(from)) {}
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// One stage of HKDF-SHA-256: "EXTRACT_ONLY" (key = ikm, salt) or "EXPAND_ONLY" (key = prk,
// info).
void hkdf_stage(const char* mode, std::span<const uint8_t> key, std::span<const uint8_t> salt,
                std::span<const uint8_t> info, std::span<uint8_t> out) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) throw std::bad_alloc();
  const std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf),
                                                                      EVP_KDF_CTX_free);
  EVP_KDF_free(kdf);
  if (ctx == nullptr) throw std::bad_alloc();
  char digest[] = "SHA256";
  // libcrypto refuses a null pointer even for an empty salt.
  uint8_t none = 0;
  const auto at = [&none](const uint8_t* data) {
    return data != nullptr ? const_cast<uint8_t*>(data) : &none;
  };
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_MODE, const_cast<char*>(mode), 0),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, at(key.data()), key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, at(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, at(info.data()), info.size()),
      OSSL_PARAM_construct_end()};
  must(EVP_KDF_derive(ctx.get(), out.data(), out.size(), params));
}

using Prk = std::array<uint8_t, kHashSize>;

// LabeledExtract(salt, label, ikm) = Extract(salt, "HPKE-v1" ‖ suite_id ‖ label ‖ ikm).
void labeled_extract(std::span<const uint8_t> salt, std::string_view label,
                     std::span<const uint8_t> ikm, Prk& out) {
  WipedBytes input(labeled(label));
  append(input.bytes, ikm);
  hkdf_stage("EXTRACT_ONLY", input.bytes, salt, {}, out);
}

// LabeledExpand(prk, label, info, L) = Expand(prk, L ‖ "HPKE-v1" ‖ suite_id ‖ label ‖ info, L).
void labeled_expand(const Prk& prk, std::string_view label, std::span<const uint8_t> info,
                    std::span<uint8_t> out) {
  std::vector<uint8_t> full;
  append_u16(full, static_cast<uint16_t>(out.size()));
  append(full, labeled(label));
  append(full, info);
  hkdf_stage("EXPAND_ONLY", prk, {}, full, out);
}

AeadNonce message_nonce(const HpkeKeys& keys, uint64_t sequence) {
  AeadNonce nonce = keys.base_nonce;
  for (size_t i = 0; i < 8; ++i) {
    nonce[nonce.size() - 1 - i] ^= static_cast<uint8_t>(sequence >> (8 * i));
  }
  return nonce;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx cipher_context() {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (ctx == nullptr) throw std::bad_alloc();
  return ctx;
}

}  // namespace

HpkeKeys key_schedule(const SharedSecret& shared_secret, std::span<const uint8_t> info) {
  Prk psk_id_hash{};
  labeled_extract({}, "psk_id_hash", {}, psk_id_hash);
  Prk info_hash{};
  labeled_extract({}, "info_hash", info, info_hash);
  std::vector<uint8_t> context{kBaseMode};
  append(context, psk_id_hash);
  append(context, info_hash);

  Prk secret{};
  labeled_extract(shared_secret, "secret", {}, secret);
  HpkeKeys keys;
  labeled_expand(secret, "key", context, keys.key);
  labeled_expand(secret, "base_nonce", context, keys.base_nonce);
  OPENSSL_cleanse(secret.data(), secret.size());
  return keys;
}

std::vector<uint8_t> seal_message(const HpkeKeys& keys, uint64_t sequence,
                                  std::span<const uint8_t> aad,
                                  std::span<const uint8_t> plaintext) {
  const AeadNonce nonce = message_nonce(keys, sequence);
  const CipherCtx ctx = cipher_context();
  must(EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, keys.key.data(),
                          nonce.data()));
  int size = 0;
  if (!aad.empty()) {
    must(EVP_EncryptUpdate(ctx.get(), nullptr, &size, aad.data(), static_cast<int>(aad.size())));
  }
  std::vector<uint8_t> sealed(plaintext.size() + kTagSize);
  if (!plaintext.empty()) {
    must(EVP_EncryptUpdate(ctx.get(), sealed.data(), &size, plaintext.data(),
                           static_cast<int>(plaintext.size())));
  }
  must(EVP_EncryptFinal_ex(ctx.get(), sealed.data() + plaintext.size(), &size));
  must(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize,
                           sealed.data() + plaintext.size()));
  return sealed;
}

std::optional<std::vector<uint8_t>> open_message(const HpkeKeys& keys, uint64_t sequence,
                                                 std::span<const uint8_t> aad,
                                                 std::span<const uint8_t> sealed) {
  if (sealed.size() < kTagSize) return std::nullopt;
  const size_t text = sealed.size() - kTagSize;
  const AeadNonce nonce = message_nonce(keys, sequence);
  const CipherCtx ctx = cipher_context();
  must(EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, keys.key.data(),
                          nonce.data()));
  int size = 0;
  if (!aad.empty()) {
    must(EVP_DecryptUpdate(ctx.get(), nullptr, &size, aad.data(), static_cast<int>(aad.size())));
  }
  std::vector<uint8_t> plaintext(text);
  if (text > 0) {
    must(EVP_DecryptUpdate(ctx.get(), plaintext.data(), &size, sealed.data(),
                           static_cast<int>(text)));
  }
  must(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize,
                           const_cast<uint8_t*>(sealed.data() + text)));
  uint8_t rest[kTagSize];
  if (EVP_DecryptFinal_ex(ctx.get(), rest, &size) <= 0) {
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return std::nullopt;
  }
  return plaintext;
}

}  // namespace quindora::age::pq
