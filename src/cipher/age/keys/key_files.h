// The texts that hold keys: recipients files (-R) and identity files (-i), read by the same
// rules as age's own tools.
//
// A recipients file: one recipient a line, of any kind; "#" comments in the first column and
// empty lines are skipped, LF or CRLF. A line of only blanks, a line over 8 KiB, an identity
// pasted by mistake, text that is not UTF-8 and a line no kind takes are refused with their
// line number; an SSH key of a type age does not seal to is skipped with a warning; a file
// that gives no recipient is refused.
//
// An identity file is told by its first bytes: an age file (binary or armored) is one
// sealed with a passphrase whose plaintext is an identity file; "-----BEGIN" is one SSH
// private key; anything else is identity lines, "#" comments and empty lines skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/age/keys/key_kind.h"

namespace quindora::age {

struct KeyFileReading {
  std::string problem;                // empty: read; else what is wrong, for the user
  size_t line = 0;                    // the line the problem is on (from 1); 0 for the whole file
  std::vector<std::string> warnings;  // lines skipped, for the user
};

struct RecipientsReading : KeyFileReading {
  Recipients recipients;
};

struct IdentitiesReading : KeyFileReading {
  Identities identities;
};

RecipientsReading read_recipients_file(std::string_view text);

enum class IdentityFileKind { kLines, kPrivateKey, kSealed };
IdentityFileKind identity_file_kind(std::string_view text);

// An identity file of lines or an SSH private key (a sealed one is opened first). Problems
// name lines by number only: identity text is secret.
IdentitiesReading read_identity_file(std::string_view text);

}  // namespace quindora::age
