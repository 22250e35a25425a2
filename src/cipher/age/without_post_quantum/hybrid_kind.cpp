// A build whose libcrypto lacks ML-KEM-768 still knows the post-quantum texts, so that it
// refuses them with the reason instead of calling them unknown.
#include "cipher/age/keys/hybrid.h"

namespace quindora::age {

namespace {

template <class Key>
KeyParse<Key> refused_if_starts(std::string_view text, std::string_view prefix) {
  KeyParse<Key> parsed;
  if (text.starts_with(prefix)) parsed.problem = std::string(kPostQuantumMissing);
  return parsed;
}

KeyParse<Recipient> refuse_recipient(std::string_view text) {
  return refused_if_starts<Recipient>(text, kHybridRecipientPrefix);
}

KeyParse<Identity> refuse_identity(std::string_view text) {
  return refused_if_starts<Identity>(text, kHybridIdentityPrefix);
}

}  // namespace

const KeyKind kHybridKind = {"mlkem768x25519", refuse_recipient, refuse_identity};

bool post_quantum_keys_built() {
  return false;
}

}  // namespace quindora::age
