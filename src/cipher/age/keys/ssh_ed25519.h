// The ssh-ed25519 kind: "ssh-ed25519 AAAA..." public key lines and OpenSSH ed25519 private
// keys. The stanza "-> ssh-ed25519 TAG SHARE": the Ed25519 key as its X25519 form, the
// shared secret tweaked by a key made from the public key's wire form.
#pragma once

#include "cipher/age/keys/key_kind.h"

namespace quindora::age {

extern const KeyKind kSshEd25519Kind;

}  // namespace quindora::age
