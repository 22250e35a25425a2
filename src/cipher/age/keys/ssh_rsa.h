// The ssh-rsa kind: "ssh-rsa AAAA..." public key lines, OpenSSH RSA private keys and PEM
// ones (PKCS#1, PKCS#8). The stanza "-> ssh-rsa TAG": the file key under RSA-OAEP with
// SHA-256 and the label "age-encryption.org/v1/ssh-rsa", from OpenSSL's libcrypto. Sealing
// takes keys of 2048 bits and more.
#pragma once

#include "cipher/age/keys/key_kind.h"

namespace quindora::age {

extern const KeyKind kSshRsaKind;

}  // namespace quindora::age
