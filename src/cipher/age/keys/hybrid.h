// The hybrid post-quantum kind, mlkem768x25519: recipients "age1pq1..." (Bech32, lower
// case, 1,216 bytes: ML-KEM-768's encapsulation key and an X25519 key), identities
// "AGE-SECRET-KEY-PQ-1..." (Bech32, upper case, a 32-byte seed), and the stanza
// "-> mlkem768x25519 <enc>": HPKE to the recipient, its first message the file key.
// It needs ML-KEM-768 from libcrypto: built from cipher/age/post_quantum/ where libcrypto
// has it, else from cipher/age/without_post_quantum/, whose kind knows these texts and
// stanzas only to say that this build lacks them.
#pragma once

#include <string>
#include <string_view>

#include "cipher/age/keys/key_kind.h"

namespace quindora::age {

inline constexpr std::string_view kHybridStanzaType = "mlkem768x25519";
inline constexpr std::string_view kHybridRecipientPrefix = "age1pq1";
inline constexpr std::string_view kHybridIdentityPrefix = "AGE-SECRET-KEY-PQ-1";

extern const KeyKind kHybridKind;

// Whether this build seals and opens with post-quantum keys.
bool post_quantum_keys_built();

// What a build without them says, in one line, of a post-quantum key or file, and how to
// get a build that has them.
inline constexpr std::string_view kPostQuantumHowToGet =
    "a build on libcrypto 3.5 or later has them: cmake -DQUINDORA_OPENSSL=bundled makes one";
inline constexpr std::string_view kPostQuantumMissing =
    "this build lacks post-quantum keys (its libcrypto has no ML-KEM-768); a build on libcrypto "
    "3.5 or later has them: cmake -DQUINDORA_OPENSSL=bundled makes one";

}  // namespace quindora::age
