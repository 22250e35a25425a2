// What the user asks of one pass, from the command line or the dialog: the two file names,
// the direction and the sequence.
#pragma once

#include <optional>
#include <string>

#include "cipher/direction.h"
#include "cipher/file_pass.h"
#include "cipher/keystream.h"
#include "system/secret.h"

namespace quindora {

// The most characters the dialog's field keeps: one short of what a pass takes.
constexpr int kDialogSequenceLimit = kMaxSequence - 1;
// Room for a sequence: as many characters as a pass takes, and for the dialog's field its
// overflow slot and the zero behind it.
constexpr size_t kSequenceCapacity = kMaxSequence + 1;

struct Request {
  std::string source;  // as the system is to open it
  std::string destination;
  Direction direction = Direction::kCopy;
  Secret sequence{kSequenceCapacity};  // CP437 bytes, at most kMaxSequence of them
  // The sequence as an age passphrase: the bytes as given on the command line or at the
  // `-` prompt, the dialog's CP437 characters as UTF-8.
  Secret passphrase;
  // age keys: a seal to these recipients, or an opening with these identities (their
  // secrets in secret memory), instead of the sequence.
  age::Recipients recipients;
  age::Identities identities;
  bool armored = false;  // a seal writes the armored form

  // The pass's view of the request; the sequence stays here.
  PassRequest for_pass() const;
};

// Empties the sequence, the passphrase and the identities, every byte of them.
void wipe_sequence(Request& request);

// The passphrase is `bytes` themselves.
void set_passphrase(Request& request, std::string_view bytes);
// The passphrase is the sequence's CP437 characters as UTF-8, as the dialog's field shows them.
void set_passphrase_from_sequence(Request& request);

// The one rule for the mode letters, on the command line and at the dialog's prompt: "e" or
// "E" encrypts, "u" or "U" unencrypts (or opens a sealed file), "s" or "S" seals; any other
// character names no direction.
std::optional<Direction> direction_of_letter(int letter);

}  // namespace quindora
