#include "cipher/age/keys/ssh_rsa.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

#include "cipher/age/keys/ssh_wire.h"
#include "system/secret.h"

namespace quindora::age {

namespace {

constexpr std::string_view kType = "ssh-rsa";
constexpr std::string_view kLabel = "age-encryption.org/v1/ssh-rsa";
constexpr int kLeastSealingBits = 2048;
constexpr std::string_view kPemStarts[] = {"-----BEGIN RSA PRIVATE KEY-----",
                                           "-----BEGIN PRIVATE KEY-----"};
constexpr std::string_view kEncryptedPem = "-----BEGIN ENCRYPTED PRIVATE KEY-----";
constexpr std::string_view kPemProtectedProblem =
    "the RSA key is protected by a passphrase, which this program cannot remove: make an "
    "unprotected copy (cp KEY COPY; ssh-keygen -p -N \"\" -f COPY), give the copy, then remove "
    "it";

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using Bignum = std::unique_ptr<BIGNUM, BnFree>;

// An mpint's bytes as a number; nullptr for a negative one.
Bignum number_of(std::span<const uint8_t> mpint) {
  if (!mpint.empty() && (mpint.front() & 0x80)) return nullptr;
  return Bignum(BN_bin2bn(mpint.data(), static_cast<int>(mpint.size()), nullptr));
}

std::vector<uint8_t> magnitude_of(const BIGNUM* number) {
  std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(number)));
  BN_bn2bin(number, bytes.data());
  return bytes;
}

std::vector<uint8_t> wire_form(const BIGNUM* e, const BIGNUM* n) {
  std::vector<uint8_t> wire;
  ssh::put_text(wire, kType);
  ssh::put_mpint(wire, magnitude_of(e));
  ssh::put_mpint(wire, magnitude_of(n));
  return wire;
}

// An RSA key from its numbers: public with n and e, private with d too.
Pkey rsa_key(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d) {
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  if (!build) throw std::bad_alloc();
  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
  if (d) OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_D, d);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  OSSL_PARAM_BLD_free(build);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, d ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) <= 0)
    key = nullptr;
  OSSL_PARAM_free(params);
  return Pkey(key);
}

// OAEP with SHA-256 for the hash and MGF1, and age's label.
bool set_oaep(EVP_PKEY_CTX* ctx) {
  void* label = OPENSSL_memdup(kLabel.data(), kLabel.size());
  if (!label) return false;
  if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set0_rsa_oaep_label(ctx, label, static_cast<int>(kLabel.size())) <= 0) {
    OPENSSL_free(label);
    return false;
  }
  return true;
}

class SshRsaRecipient : public Recipient {
 public:
  SshRsaRecipient(Pkey key, const std::vector<uint8_t>& wire)
      : key_(std::move(key)), tag_(ssh::key_tag(wire)) {}

  bool wrap(FileKeyView file_key, const RandomFill&, Stanza& stanza) const override {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || !set_oaep(ctx.get()) ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, file_key.data(), file_key.size()) <= 0)
      return false;
    stanza.body.resize(size);
    if (EVP_PKEY_encrypt(ctx.get(), stanza.body.data(), &size, file_key.data(), file_key.size()) <=
        0)
      return false;
    stanza.body.resize(size);
    stanza.args = {std::string(kType), tag_};
    return true;
  }

 private:
  Pkey key_;
  std::string tag_;
};

class SshRsaIdentity : public Identity {
 public:
  SshRsaIdentity(Pkey key, const std::vector<uint8_t>& wire)
      : key_(std::move(key)), tag_(ssh::key_tag(wire)) {}

  Unwrapped unwrap(const Stanza& stanza, FileKeySlot file_key) const override {
    if (stanza.args.empty() || stanza.args[0] != kType) return Unwrapped::kNotMine;
    if (stanza.args.size() != 2) return Unwrapped::kBroken;
    if (stanza.args[1] != tag_) return Unwrapped::kNotMine;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || !set_oaep(ctx.get()) ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &size, stanza.body.data(), stanza.body.size()) <= 0)
      return Unwrapped::kBroken;
    Secret plain(size);
    // The tag named this key: a body that does not open, or not to a file key, is damage.
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, stanza.body.data(), stanza.body.size()) <=
            0 ||
        size != kFileKeySize)
      return Unwrapped::kBroken;
    std::memcpy(file_key.data(), plain.data(), kFileKeySize);
    return Unwrapped::kOpened;
  }

 private:
  Pkey key_;
  std::string tag_;
};

KeyParse<Recipient> parse_rsa_recipient(std::string_view text) {
  KeyParse<Recipient> parsed;
  if (!text.starts_with(std::string(kType) + " ")) return parsed;
  const std::optional<ssh::PublicKeyLine> line = ssh::parse_public_key_line(text);
  parsed.problem = "not an ssh-rsa public key line";
  if (!line) return parsed;
  ssh::WireReader reader(line->blob);
  std::string_view type;
  std::span<const uint8_t> e_bytes, n_bytes;
  if (!reader.read_text(type) || !reader.read_string(e_bytes) || !reader.read_string(n_bytes) ||
      !reader.at_end())
    return parsed;
  const Bignum e = number_of(e_bytes), n = number_of(n_bytes);
  if (!e || !n) return parsed;
  if (BN_num_bits(n.get()) < kLeastSealingBits) {
    parsed.problem = "an RSA key of fewer than 2048 bits, too weak to seal to";
    return parsed;
  }
  Pkey key = rsa_key(n.get(), e.get(), nullptr);
  if (!key) return parsed;
  parsed.problem.clear();
  parsed.key = std::make_unique<SshRsaRecipient>(std::move(key), line->blob);
  return parsed;
}

KeyParse<Identity> identity_from_openssh(const ssh::OpenSshKey& key) {
  KeyParse<Identity> parsed;
  parsed.problem = key.problem;
  if (!parsed.problem.empty()) return parsed;
  parsed.problem = "a damaged OpenSSH RSA private key";
  // n, e, d, then iqmp, p and q, which the key does without.
  ssh::WireReader reader({key.private_fields.data(), key.private_fields.size()});
  std::span<const uint8_t> n_bytes, e_bytes, d_bytes;
  if (!reader.read_string(n_bytes) || !reader.read_string(e_bytes) || !reader.read_string(d_bytes))
    return parsed;
  const Bignum n = number_of(n_bytes), e = number_of(e_bytes), d = number_of(d_bytes);
  if (!n || !e || !d) return parsed;
  const std::vector<uint8_t> wire = wire_form(e.get(), n.get());
  if (wire != key.public_blob) return parsed;
  Pkey pkey = rsa_key(n.get(), e.get(), d.get());
  if (!pkey) return parsed;
  parsed.problem.clear();
  parsed.key = std::make_unique<SshRsaIdentity>(std::move(pkey), wire);
  return parsed;
}

// Never asks: a protected PEM key is refused.
int no_passphrase(char*, int, int, void*) {
  return -1;
}

KeyParse<Identity> identity_from_pem(std::string_view text) {
  KeyParse<Identity> parsed;
  if (text.starts_with(kEncryptedPem) || text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos) {
    parsed.problem = std::string(kPemProtectedProblem);
    return parsed;
  }
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) throw std::bad_alloc();
  Pkey key(PEM_read_bio_PrivateKey(bio, nullptr, no_passphrase, nullptr));
  BIO_free(bio);
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA") ||
      !EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n) ||
      !EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e)) {
    BN_free(n);
    BN_free(e);
    parsed.problem = "not an RSA private key this program can read";
    return parsed;
  }
  const std::vector<uint8_t> wire = wire_form(e, n);
  BN_free(n);
  BN_free(e);
  parsed.key = std::make_unique<SshRsaIdentity>(std::move(key), wire);
  return parsed;
}

KeyParse<Identity> parse_rsa_identity(std::string_view text) {
  for (const std::string_view start : kPemStarts)
    if (text.starts_with(start)) return identity_from_pem(text);
  if (text.starts_with(kEncryptedPem)) return identity_from_pem(text);
  std::optional<ssh::OpenSshKey> key = ssh::parse_openssh_private_key(text);
  if (!key || key->type != kType) return {};
  return identity_from_openssh(*key);
}

}  // namespace

const KeyKind kSshRsaKind = {"ssh-rsa", parse_rsa_recipient, parse_rsa_identity};

}  // namespace quindora::age
