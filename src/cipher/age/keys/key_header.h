// The header of an age file sealed to keys: one stanza a recipient, in the order given; and
// opening such a header with identities, the first that unwraps a stanza giving the file key.
#pragma once

#include <string>
#include <vector>

#include "cipher/age/header.h"
#include "cipher/age/keys/key_kind.h"
#include "cipher/pass_outcome.h"

namespace quindora::age {

// Whether all the recipients have the same label: a post-quantum key beside a classical one
// would lose its protection, and no file is sealed to such a mix.
bool labels_agree(const Recipients& recipients);

// The stanzas for `recipients`; false when one cannot be made, or when the recipients do not
// all have the same label (a post-quantum key beside a classical one).
bool wrap_for_recipients(const Recipients& recipients, FileKeyView file_key,
                         const RandomFill& random, std::vector<Stanza>& stanzas);

// The header's text up to "---" for these stanzas: what the MAC covers.
std::string stanzas_header_text(const std::vector<Stanza>& stanzas);

// The file key from the first identity that unwraps one of the header's stanzas, each
// identity tried on every stanza before the next: kDone; kNotForKey for a file sealed to
// a passphrase; kDamaged for a stanza that breaks its kind's rules, or a scrypt stanza
// beside others; kNoIdentityMatches when none opens.
PassOutcome unwrap_with_identities(const Header& header, const Identities& identities,
                                   FileKeySlot file_key);

}  // namespace quindora::age
