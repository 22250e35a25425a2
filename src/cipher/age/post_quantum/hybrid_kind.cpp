/*
 * Turns age1pq1... and AGE-SECRET-KEY-PQ-1... texts into key objects that wrap and unwrap a file
 * key in one hybrid stanza. Wrapping encapsulates to the recipient, derives HPKE keys from the
 * shared secret and seals the file key with them; unwrapping derives the same keys from the seed
 * and the stanza's encapsulation. Both sides must pass the same info text and message number, or
 * nothing opens. The parsers check sizes and key validity first, so the key objects hold
 * fixed-size material.
 */
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "cipher/age/base64.h"
#include "cipher/age/keys/bech32.h"
#include "cipher/age/keys/hybrid.h"
#include "cipher/age/post_quantum/hpke.h"
#include "cipher/age/post_quantum/hybrid_kem.h"
#include "cipher/bytes.h"
#include "system/secret.h"

namespace quindora::age {

namespace {

constexpr std::string_view kInfo = "age-encryption.org/mlkem768x25519";
constexpr std::string_view kX25519StanzaType = "X25519";
// Holds a "1" of its own: Bech32 splits at the last "1", so "age1pq1..." has the prefix "age1pq".
constexpr std::string_view kRecipientHrp = "age1pq";
constexpr std::string_view kIdentityHrp = "age-secret-key-pq-";
constexpr std::string_view kLabel = "postquantum";
constexpr size_t kBodySize = kFileKeySize + kTagSize;

// A copy of a secret on the stack, wiped when it goes.
template <class Array>
struct WipedCopy {
  Array bytes{};
  WipedCopy() = default;
  WipedCopy(const WipedCopy&) = delete;
  WipedCopy& operator=(const WipedCopy&) = delete;
  // A plain memset on a dying object may be optimised away. Only the object's own bytes are wiped,
  // so Array must hold its secret inline, not behind a pointer as a vector does.
  ~WipedCopy() { OPENSSL_cleanse(&bytes, sizeof bytes); }
};

// A post-quantum identity holds an X25519 key too, and judges the form of X25519 stanzas
// as an X25519 identity does: one 32-byte share, a 32-byte body. A file whose X25519
// stanza carries anything else is damaged, whichever identity opens it.
bool x25519_stanza_well_formed(const Stanza& stanza) {
  if (stanza.args.size() != 2 || stanza.body.size() != kBodySize) return false;
  const std::optional<std::vector<uint8_t>> share = base64::decode_unpadded(stanza.args[1]);
  return share && share->size() == pq::kX25519Size;
}

class HybridRecipient : public Recipient {
 public:
  explicit HybridRecipient(const pq::Recipient& key) : key_(key) {}

  // Leaves the stanza untouched when it returns false.
  bool wrap(FileKeyView file_key, const RandomFill& random, Stanza& stanza) const override {
    WipedCopy<pq::EncapsulationRandom> randomness;
    random(randomness.bytes.data(), randomness.bytes.size());
    std::optional<pq::Encapsulated> made = pq::encapsulate(key_, randomness.bytes);
    if (!made) return false;
    WipedCopy<pq::HpkeKeys> keys;
    keys.bytes = pq::key_schedule(made->shared_secret, bytes_of(kInfo));
    stanza.args = {std::string(kHybridStanzaType), base64::encode_unpadded(made->enc)};
    // Message number 0 serves for every stanza because each wrap draws new randomness and so gets
    // keys of its own.
    stanza.body = pq::seal_message(keys.bytes, 0, {}, file_key);
    OPENSSL_cleanse(made->shared_secret.data(), made->shared_secret.size());
    return true;
  }

  std::string_view label() const override { return kLabel; }

 private:
  pq::Recipient key_;
};

class HybridIdentity : public Identity {
 public:
  // The fixed extent guarantees the 32 bytes that unwrap later copies out of seed_.
  explicit HybridIdentity(std::span<const uint8_t, pq::kSeedSize> seed) : seed_(pq::kSeedSize) {
    seed_.append({reinterpret_cast<const char*>(seed.data()), seed.size()});
  }

  // Writes file_key only when it returns kOpened. A hybrid stanza of the wrong shape is kBroken,
  // for example one whose share decodes to 1,119 bytes instead of 1,088 + 32 = 1,120.
  Unwrapped unwrap(const Stanza& stanza, FileKeySlot file_key) const override {
    if (!stanza.args.empty() && stanza.args[0] == kX25519StanzaType)
      return x25519_stanza_well_formed(stanza) ? Unwrapped::kNotMine : Unwrapped::kBroken;
    if (stanza.args.empty() || stanza.args[0] != kHybridStanzaType) return Unwrapped::kNotMine;
    if (stanza.args.size() != 2) return Unwrapped::kBroken;
    const std::optional<std::vector<uint8_t>> enc = base64::decode_unpadded(stanza.args[1]);
    if (!enc || enc->size() != pq::kEncapsulationSize || stanza.body.size() != kBodySize)
      return Unwrapped::kBroken;
    pq::Encapsulation encapsulation{};
    std::copy(enc->begin(), enc->end(), encapsulation.begin());
    WipedCopy<pq::Seed> seed;
    std::memcpy(seed.bytes.data(), seed_.data(), pq::kSeedSize);
    WipedCopy<pq::SharedSecret> shared;
    std::optional<pq::SharedSecret> decapsulated = pq::decapsulate(seed.bytes, encapsulation);
    // An X25519 half of low order: the shared secret would be known to anyone.
    if (!decapsulated) return Unwrapped::kBroken;
    shared.bytes = *decapsulated;
    OPENSSL_cleanse(decapsulated->data(), decapsulated->size());
    WipedCopy<pq::HpkeKeys> keys;
    keys.bytes = pq::key_schedule(shared.bytes, bytes_of(kInfo));
    std::optional<std::vector<uint8_t>> opened = pq::open_message(keys.bytes, 0, {}, stanza.body);
    // ML-KEM gives an unrelated secret for a ciphertext made for another key, so a stanza meant
    // for someone else first shows here, as a body that does not open. An altered one looks the
    // same.
    if (!opened) return Unwrapped::kNotMine;
    std::memcpy(file_key.data(), opened->data(), kFileKeySize);
    OPENSSL_cleanse(opened->data(), opened->size());
    return Unwrapped::kOpened;
  }

 private:
  Secret seed_;
};

// A text without the prefix comes back with neither key nor problem set, which keeps "not this
// kind" apart from "this kind, but wrong".
KeyParse<Recipient> parse_hybrid_recipient(std::string_view text) {
  KeyParse<Recipient> parsed;
  if (!text.starts_with(kHybridRecipientPrefix)) return parsed;
  const std::optional<bech32::Decoded> decoded = bech32::decode(text);
  if (!decoded || decoded->hrp != kRecipientHrp || decoded->upper_case ||
      decoded->data.size() != pq::kRecipientSize) {
    parsed.problem =
        "not a post-quantum recipient: an age1pq1... key is 1216 bytes of Bech32 in lower case";
    return parsed;
  }
  pq::Recipient key{};
  std::copy(decoded->data.begin(), decoded->data.end(), key.begin());
  // Checked while parsing, so that a bad key is refused with a reason instead of a bare false from
  // wrap.
  if (!pq::valid_recipient(key)) {
    parsed.problem = "not a post-quantum recipient: its ML-KEM-768 or X25519 key is not valid";
    return parsed;
  }
  parsed.key = std::make_unique<HybridRecipient>(key);
  return parsed;
}

KeyParse<Identity> parse_hybrid_identity(std::string_view text) {
  KeyParse<Identity> parsed;
  if (!text.starts_with(kHybridIdentityPrefix)) return parsed;
  std::optional<bech32::Decoded> decoded = bech32::decode(text);
  if (!decoded || decoded->hrp != kIdentityHrp || !decoded->upper_case ||
      decoded->data.size() != pq::kSeedSize) {
    parsed.problem =
        "not a post-quantum identity: an AGE-SECRET-KEY-PQ-1... line is 32 bytes in upper case";
  } else {
    parsed.key = std::make_unique<HybridIdentity>(
        std::span<const uint8_t, pq::kSeedSize>(decoded->data.data(), pq::kSeedSize));
  }
  // Runs for refused lines too, since one of the wrong length or case may still hold a real
  // secret. The identity has made its own copy by now.
  if (decoded) OPENSSL_cleanse(decoded->data.data(), decoded->data.size());
  return parsed;
}

}  // namespace

// The build without ML-KEM defines this name and the function below as well, so only one of the
// two sources can be linked.
const KeyKind kHybridKind = {"mlkem768x25519", parse_hybrid_recipient, parse_hybrid_identity};

bool post_quantum_keys_built() {
  return true;
}

}  // namespace quindora::age
