#include <array>

#include "cipher/age/keys/hybrid.h"
#include "cipher/age/keys/key_kind.h"
#include "cipher/age/keys/x25519.h"

namespace quindora::age {

namespace {

// The kinds of keys, tried in this order. A new kind: its KeyKind, and a line here.
constexpr std::array kKinds = {
    &kHybridKind,
    &kX25519Kind,
};

template <class Key>
KeyParse<Key> first_taker(std::string_view text, KeyParse<Key> (*KeyKind::*parse)(std::string_view),
                          std::string_view none) {
  for (const KeyKind* kind : kKinds) {
    KeyParse<Key> parsed = (kind->*parse)(text);
    if (parsed.of_this_kind()) return parsed;
  }
  KeyParse<Key> unknown;
  unknown.problem = std::string(none);
  return unknown;
}

}  // namespace

std::span<const KeyKind* const> key_kinds() {
  return kKinds;
}

KeyParse<Recipient> parse_recipient(std::string_view text) {
  return first_taker<Recipient>(text, &KeyKind::parse_recipient,
                                "not a recipient: an age1... key or an ssh-ed25519 or ssh-rsa "
                                "public key line");
}

KeyParse<Identity> parse_identity(std::string_view text) {
  return first_taker<Identity>(text, &KeyKind::parse_identity,
                               "not an identity: an AGE-SECRET-KEY-1... line or an SSH private "
                               "key");
}

}  // namespace quindora::age
