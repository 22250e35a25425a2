#include "cipher/age/keys/x25519.h"

#include <sodium.h>

#include <cstring>

#include "cipher/age/base64.h"
#include "cipher/age/keys/bech32.h"
#include "cipher/age/primitives.h"
#include "system/secret.h"

namespace quindora::age {

namespace {

constexpr std::string_view kStanzaType = "X25519";
constexpr std::string_view kInfo = "age-encryption.org/v1/X25519";
constexpr std::string_view kRecipientHrp = "age";
constexpr std::string_view kRecipientPrefix = "age1";
constexpr std::string_view kIdentityHrp = "age-secret-key-";
constexpr std::string_view kIdentityPrefix = "AGE-SECRET-KEY-1";
constexpr size_t kBodySize = kFileKeySize + kTagSize;

using Point = std::array<uint8_t, kX25519Size>;

std::array<uint8_t, 2 * kX25519Size> salt_of(const Point& share, const Point& recipient) {
  std::array<uint8_t, 2 * kX25519Size> salt;
  std::memcpy(salt.data(), share.data(), kX25519Size);
  std::memcpy(salt.data() + kX25519Size, recipient.data(), kX25519Size);
  return salt;
}

class X25519Recipient : public Recipient {
 public:
  explicit X25519Recipient(const Point& key) : key_(key) {}

  bool wrap(FileKeyView file_key, const RandomFill& random, Stanza& stanza) const override {
    Secret secrets(2 * kX25519Size);  // the ephemeral secret, then the shared one
    uint8_t* ephemeral = secrets.data();
    uint8_t* shared = secrets.data() + kX25519Size;
    random(ephemeral, kX25519Size);
    Point share;
    crypto_scalarmult_base(share.data(), ephemeral);
    if (crypto_scalarmult(shared, ephemeral, key_.data()) != 0) return false;
    stanza.args = {std::string(kStanzaType), base64::encode_unpadded(share)};
    seal_file_key({shared, kX25519Size}, salt_of(share, key_), kInfo, file_key, stanza.body);
    return true;
  }

 private:
  Point key_;
};

class X25519Identity : public Identity {
 public:
  explicit X25519Identity(std::span<const uint8_t, kX25519Size> secret) : secret_(kX25519Size) {
    secret_.append({reinterpret_cast<const char*>(secret.data()), secret.size()});
    crypto_scalarmult_base(public_.data(), secret_.data());
  }

  Unwrapped unwrap(const Stanza& stanza, FileKeySlot file_key) const override {
    if (stanza.args.empty() || stanza.args[0] != kStanzaType) return Unwrapped::kNotMine;
    if (stanza.args.size() != 2) return Unwrapped::kBroken;
    const std::optional<std::vector<uint8_t>> share = base64::decode_unpadded(stanza.args[1]);
    if (!share || share->size() != kX25519Size || stanza.body.size() != kBodySize)
      return Unwrapped::kBroken;
    Secret shared(kX25519Size);
    if (crypto_scalarmult(shared.data(), secret_.data(), share->data()) != 0)
      return Unwrapped::kBroken;  // a share of low order: the shared secret is zero
    Point share_point;
    std::memcpy(share_point.data(), share->data(), kX25519Size);
    return open_file_key({shared.data(), kX25519Size}, salt_of(share_point, public_), kInfo,
                         stanza.body, file_key)
               ? Unwrapped::kOpened
               : Unwrapped::kNotMine;
  }

 private:
  Secret secret_;
  Point public_{};
};

KeyParse<Recipient> parse_x25519_recipient(std::string_view text) {
  KeyParse<Recipient> parsed;
  // "age1pq1..." and other "age1" texts of longer kinds are theirs.
  if (!text.starts_with(kRecipientPrefix)) return parsed;
  const std::optional<bech32::Decoded> decoded = bech32::decode(text);
  if (!decoded || decoded->hrp != kRecipientHrp) return parsed;
  if (decoded->upper_case || decoded->data.size() != kX25519Size) {
    parsed.problem = "not an X25519 recipient: an age1... key is 32 bytes in lower case";
    return parsed;
  }
  Point key;
  std::memcpy(key.data(), decoded->data.data(), kX25519Size);
  // A point of low order gives every ephemeral key a zero shared secret.
  uint8_t scalar[kX25519Size] = {9};
  uint8_t product[kX25519Size];
  if (crypto_scalarmult(product, scalar, key.data()) != 0) {
    parsed.problem = "an X25519 key of low order, which no file can be sealed to";
    return parsed;
  }
  parsed.key = std::make_unique<X25519Recipient>(key);
  return parsed;
}

KeyParse<Identity> parse_x25519_identity(std::string_view text) {
  KeyParse<Identity> parsed;
  if (!text.starts_with(kIdentityPrefix)) return parsed;
  std::optional<bech32::Decoded> decoded = bech32::decode(text);
  if (!decoded || decoded->hrp != kIdentityHrp) return parsed;
  if (!decoded->upper_case || decoded->data.size() != kX25519Size) {
    parsed.problem =
        "not an X25519 identity: an AGE-SECRET-KEY-1... line is 32 bytes in upper case";
  } else {
    parsed.key = std::make_unique<X25519Identity>(
        std::span<const uint8_t, kX25519Size>(decoded->data.data(), kX25519Size));
  }
  sodium_memzero(decoded->data.data(), decoded->data.size());
  return parsed;
}

}  // namespace

const KeyKind kX25519Kind = {"X25519", parse_x25519_recipient, parse_x25519_identity};

std::string x25519_recipient_text(std::span<const uint8_t, kX25519Size> public_key) {
  return bech32::encode(kRecipientHrp, public_key);
}

std::array<uint8_t, kX25519Size> x25519_public_key(std::span<const uint8_t, kX25519Size> secret) {
  std::array<uint8_t, kX25519Size> point;
  crypto_scalarmult_base(point.data(), secret.data());
  return point;
}

void seal_file_key(std::span<const uint8_t> shared, std::span<const uint8_t> salt,
                   std::string_view info, FileKeyView file_key, std::vector<uint8_t>& body) {
  Secret wrap_key(kKeySize);
  hkdf_sha256(shared, salt, info, {wrap_key.data(), kKeySize});
  body.assign(file_key.begin(), file_key.end());
  body.resize(kBodySize);
  Key key;
  std::memcpy(key.data(), wrap_key.data(), kKeySize);
  Aead(key).seal(body.data(), kFileKeySize, AeadNonce{});
  sodium_memzero(key.data(), key.size());
}

bool open_file_key(std::span<const uint8_t> shared, std::span<const uint8_t> salt,
                   std::string_view info, std::span<const uint8_t> body, FileKeySlot file_key) {
  if (body.size() != kBodySize) return false;
  Secret wrap_key(kKeySize);
  hkdf_sha256(shared, salt, info, {wrap_key.data(), kKeySize});
  Key key;
  std::memcpy(key.data(), wrap_key.data(), kKeySize);
  Secret opened(kBodySize);
  std::memcpy(opened.data(), body.data(), kBodySize);
  const bool ok = Aead(key).open(opened.data(), kBodySize, AeadNonce{});
  sodium_memzero(key.data(), key.size());
  if (ok) std::memcpy(file_key.data(), opened.data(), kFileKeySize);
  return ok;
}

}  // namespace quindora::age
