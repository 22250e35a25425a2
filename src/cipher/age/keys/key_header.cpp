/*
 * Makes and opens the stanzas of an age header for key recipients. When sealing,
 * wrap_for_recipients wraps one file key into a stanza for each recipient, and stanzas_header_text
 * lays these out as the text up to the dashes. When opening, unwrap_with_identities tries
 * identities on the stanzas of a parsed header until one settles the outcome.
 */
#include "cipher/age/keys/key_header.h"

#include <algorithm>

#include "cipher/age/base64.h"
#include "cipher/age/keys/hybrid.h"

namespace quindora::age {

namespace {

constexpr size_t kColumns = 64;

}  // namespace

// Comparing each label with the first is enough for all to be equal. An empty list agrees, and
// front() is not reached for it.
bool labels_agree(const Recipients& recipients) {
  return std::all_of(recipients.begin(), recipients.end(), [&recipients](const auto& recipient) {
    return recipient->label() == recipients.front()->label();
  });
}

bool wrap_for_recipients(const Recipients& recipients, FileKeyView file_key,
                         const RandomFill& random, std::vector<Stanza>& stanzas) {
  if (recipients.empty() || !labels_agree(recipients)) return false;
  for (const auto& recipient : recipients) {
    Stanza stanza;
    // On failure `stanzas` keeps those of earlier recipients, so the caller must not use it after
    // false.
    if (!recipient->wrap(file_key, random, stanza)) return false;
    stanzas.push_back(std::move(stanza));
  }
  return true;
}

std::string stanzas_header_text(const std::vector<Stanza>& stanzas) {
  std::string text(kVersionLine);
  text += '\n';
  for (const Stanza& stanza : stanzas) {
    text += "->";
    for (const std::string& arg : stanza.args) text += ' ' + arg;
    text += '\n';
    // Lines of 64 characters, then a shorter one, empty when the body fills the last line.
    const std::string body = base64::encode_unpadded(stanza.body);
    // The reader takes lines until one is under 64 characters, so that line must be there: a
    // 48-byte body gives one full line and then an empty one.
    for (size_t at = 0;; at += kColumns) {
      const std::string line = body.substr(std::min(at, body.size()), kColumns);
      text += line + '\n';
      if (line.size() < kColumns) break;
    }
  }
  text += "---";
  return text;
}

PassOutcome unwrap_with_identities(const Header& header, const Identities& identities,
                                   FileKeySlot file_key) {
  // args[0] needs at least one argument in every stanza; read_header keeps to that, since its
  // split gives at least one part.
  const auto is_scrypt = [](const Stanza& s) { return s.args[0] == kScryptType; };
  if (header.stanzas.empty()) return PassOutcome::kDamaged;
  // A scrypt stanza has to stand alone. Alone, it marks a passphrase file, which is not for
  // identities; beside others, it makes the header damaged.
  if (std::any_of(header.stanzas.begin(), header.stanzas.end(), is_scrypt))
    return header.stanzas.size() == 1 ? PassOutcome::kNotForKey : PassOutcome::kDamaged;
  for (const auto& identity : identities) {
    for (const Stanza& stanza : header.stanzas) {
      // A stanza that is an identity's own but broken ends the search at once, and later
      // identities are not tried.
      switch (identity->unwrap(stanza, file_key)) {
        case Unwrapped::kOpened:
          return PassOutcome::kDone;
        case Unwrapped::kBroken:
          return PassOutcome::kDamaged;
        case Unwrapped::kNotMine:
          break;
      }
    }
  }
  // A file for post-quantum keys, in a build that has none, is not "no match" but this
  // build's lack.
  const auto is_hybrid = [](const Stanza& s) { return s.args[0] == kHybridStanzaType; };
  if (!post_quantum_keys_built() &&
      std::any_of(header.stanzas.begin(), header.stanzas.end(), is_hybrid))
    return PassOutcome::kNoPostQuantum;
  return PassOutcome::kNoIdentityMatches;
}

}  // namespace quindora::age
