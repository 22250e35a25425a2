#include <array>

#include "cipher/age/keys/hybrid.h"
#include "cipher/age/keys/key_kind.h"
#include "cipher/age/keys/ssh_ed25519.h"
#include "cipher/age/keys/ssh_rsa.h"
#include "cipher/age/keys/x25519.h"

namespace quindora::age {

namespace {

// The kinds of keys, tried in this order. A new kind: its KeyKind, and a line here.
constexpr std::array kKinds = {
    &kHybridKind,
    &kX25519Kind,
    &kSshEd25519Kind,
    &kSshRsaKind,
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
  const bool ssh =
      text.starts_with("ssh-") || text.starts_with("ecdsa-") || text.starts_with("sk-");
  return first_taker<Recipient>(
      text, &KeyKind::parse_recipient,
      ssh ? "an SSH key of a type age does not seal to (ssh-ed25519 and ssh-rsa do)"
          : "not a recipient: an age1... key or an ssh-ed25519 or ssh-rsa public key line");
}

KeyParse<Identity> parse_identity(std::string_view text) {
  return first_taker<Identity>(
      text, &KeyKind::parse_identity,
      text.starts_with("-----BEGIN")
          ? "a private key of a type age does not open (ed25519 and RSA keys do)"
          : "not an identity: an AGE-SECRET-KEY-1... line or an SSH private key");
}

}  // namespace quindora::age
