#include "cipher/age/keys/ssh_ed25519.h"

#include <sodium.h>

#include <array>
#include <cstring>

#include "cipher/age/base64.h"
#include "cipher/age/keys/ssh_wire.h"
#include "cipher/age/keys/x25519.h"
#include "cipher/age/primitives.h"
#include "system/secret.h"

namespace quindora::age {

namespace {

constexpr std::string_view kType = "ssh-ed25519";
constexpr std::string_view kInfo = "age-encryption.org/v1/ssh-ed25519";
constexpr size_t kPublicSize = crypto_sign_ed25519_PUBLICKEYBYTES;
constexpr size_t kSecretSize = crypto_sign_ed25519_SECRETKEYBYTES;  // the seed, then the public key

using Point = std::array<uint8_t, kX25519Size>;

std::vector<uint8_t> wire_form(std::span<const uint8_t> public_key) {
  std::vector<uint8_t> wire;
  ssh::put_text(wire, kType);
  ssh::put_string(wire, public_key);
  return wire;
}

// The tweak: HKDF with no input key, the wire form as the salt.
void tweak_of(std::span<const uint8_t> wire, uint8_t* tweak) {
  hkdf_sha256({}, wire, kInfo, {tweak, kX25519Size});
}

std::array<uint8_t, 2 * kX25519Size> salt_of(std::span<const uint8_t> share, const Point& key) {
  std::array<uint8_t, 2 * kX25519Size> salt;
  std::memcpy(salt.data(), share.data(), kX25519Size);
  std::memcpy(salt.data() + kX25519Size, key.data(), kX25519Size);
  return salt;
}

class SshEd25519Recipient : public Recipient {
 public:
  SshEd25519Recipient(const Point& montgomery, std::vector<uint8_t> wire)
      : montgomery_(montgomery), wire_(std::move(wire)), tag_(ssh::key_tag(wire_)) {}

  bool wrap(FileKeyView file_key, const RandomFill& random, Stanza& stanza) const override {
    Secret secrets(4 * kX25519Size);  // ephemeral, tweak, the plain and the tweaked secret
    uint8_t* ephemeral = secrets.data();
    uint8_t* tweak = ephemeral + kX25519Size;
    uint8_t* plain = tweak + kX25519Size;
    uint8_t* shared = plain + kX25519Size;
    random(ephemeral, kX25519Size);
    tweak_of(wire_, tweak);
    Point share;
    crypto_scalarmult_base(share.data(), ephemeral);
    if (crypto_scalarmult(plain, ephemeral, montgomery_.data()) != 0 ||
        crypto_scalarmult(shared, tweak, plain) != 0)
      return false;
    stanza.args = {std::string(kType), tag_, base64::encode_unpadded(share)};
    seal_file_key({shared, kX25519Size}, salt_of(share, montgomery_), kInfo, file_key, stanza.body);
    return true;
  }

 private:
  Point montgomery_;
  std::vector<uint8_t> wire_;
  std::string tag_;
};

class SshEd25519Identity : public Identity {
 public:
  SshEd25519Identity(std::span<const uint8_t> ed25519_secret, std::span<const uint8_t> public_key,
                     const Point& montgomery)
      : secret_(kX25519Size),
        montgomery_(montgomery),
        wire_(wire_form(public_key)),
        tag_(ssh::key_tag(wire_)) {
    crypto_sign_ed25519_sk_to_curve25519(secret_.data(), ed25519_secret.data());
    secret_.resize(kX25519Size);
  }

  Unwrapped unwrap(const Stanza& stanza, FileKeySlot file_key) const override {
    if (stanza.args.empty() || stanza.args[0] != kType) return Unwrapped::kNotMine;
    if (stanza.args.size() != 3) return Unwrapped::kBroken;
    if (stanza.args[1] != tag_) return Unwrapped::kNotMine;
    const std::optional<std::vector<uint8_t>> share = base64::decode_unpadded(stanza.args[2]);
    if (!share || share->size() != kX25519Size || stanza.body.size() != kFileKeySize + kTagSize)
      return Unwrapped::kBroken;
    Secret secrets(3 * kX25519Size);
    uint8_t* tweak = secrets.data();
    uint8_t* plain = tweak + kX25519Size;
    uint8_t* shared = plain + kX25519Size;
    tweak_of(wire_, tweak);
    if (crypto_scalarmult(plain, secret_.data(), share->data()) != 0 ||
        crypto_scalarmult(shared, tweak, plain) != 0)
      return Unwrapped::kBroken;
    // The tag named this key: a body that does not open is damage, not another key's.
    return open_file_key({shared, kX25519Size}, salt_of(*share, montgomery_), kInfo, stanza.body,
                         file_key)
               ? Unwrapped::kOpened
               : Unwrapped::kBroken;
  }

 private:
  Secret secret_;
  Point montgomery_{};
  std::vector<uint8_t> wire_;
  std::string tag_;
};

KeyParse<Recipient> parse_ed25519_recipient(std::string_view text) {
  KeyParse<Recipient> parsed;
  if (!text.starts_with(std::string(kType) + " ")) return parsed;
  const std::optional<ssh::PublicKeyLine> line = ssh::parse_public_key_line(text);
  std::span<const uint8_t> key;
  std::string_view type;
  ssh::WireReader reader(line ? std::span<const uint8_t>(line->blob) : std::span<const uint8_t>());
  Point montgomery;
  if (!line || !reader.read_text(type) || !reader.read_string(key) || !reader.at_end() ||
      key.size() != kPublicSize ||
      crypto_sign_ed25519_pk_to_curve25519(montgomery.data(), key.data()) != 0) {
    parsed.problem = "not an ssh-ed25519 public key line";
    return parsed;
  }
  parsed.key = std::make_unique<SshEd25519Recipient>(montgomery, line->blob);
  return parsed;
}

KeyParse<Identity> parse_ed25519_identity(std::string_view text) {
  KeyParse<Identity> parsed;
  std::optional<ssh::OpenSshKey> key = ssh::parse_openssh_private_key(text);
  if (!key || key->type != kType) return parsed;
  if (!key->problem.empty()) {
    parsed.problem = key->problem;
    return parsed;
  }
  // The public key, then the private one (the seed and the public key again).
  ssh::WireReader reader({key->private_fields.data(), key->private_fields.size()});
  std::span<const uint8_t> public_key, secret;
  if (!reader.read_string(public_key) || !reader.read_string(secret) ||
      public_key.size() != kPublicSize || secret.size() != kSecretSize ||
      std::memcmp(secret.data() + kSecretSize - kPublicSize, public_key.data(), kPublicSize) != 0 ||
      wire_form(public_key) != key->public_blob) {
    parsed.problem = "a damaged OpenSSH ed25519 private key";
    return parsed;
  }
  Point montgomery;
  if (crypto_sign_ed25519_pk_to_curve25519(montgomery.data(), public_key.data()) != 0) {
    parsed.problem = "an ed25519 key that has no X25519 form";
    return parsed;
  }
  parsed.key = std::make_unique<SshEd25519Identity>(secret, public_key, montgomery);
  return parsed;
}

}  // namespace

const KeyKind kSshEd25519Kind = {"ssh-ed25519", parse_ed25519_recipient, parse_ed25519_identity};

}  // namespace quindora::age
