// Public keys and identities of age files: what every kind of key offers, and the one table
// of the kinds this program knows (key_kinds.cpp). A kind is added beside the others: its
// own files under this folder, one KeyKind object, and one entry in that table. Nothing else
// names a kind: reading -r texts, -R files and -i files, sealing and opening all go through
// the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/age/header.h"

namespace quindora::age {

using FileKeyView = std::span<const uint8_t, kFileKeySize>;
using FileKeySlot = std::span<uint8_t, kFileKeySize>;
// Fills the bytes with random ones (ephemeral secrets); tests give fixed ones.
using RandomFill = std::function<void(uint8_t* bytes, size_t size)>;

// One recipient of a file: it wraps the file key into a stanza of its own.
class Recipient {
 public:
  virtual ~Recipient() = default;
  // The stanza that holds `file_key` for this recipient; false when none can be made (a
  // key that would give a zero shared secret).
  virtual bool wrap(FileKeyView file_key, const RandomFill& random, Stanza& stanza) const = 0;
  // Recipients of one file must all have the same label: a post-quantum recipient beside a
  // classical one would lose its protection. Classical kinds have none.
  virtual std::string_view label() const { return {}; }
};

// What an identity makes of one stanza.
enum class Unwrapped {
  kOpened,   // the file key is in the slot
  kNotMine,  // another kind's stanza, or one for another key of this kind
  kBroken,   // a stanza of this identity that breaks the format's rules: the file is damaged
};

// One identity (a private key), kept in secret memory: it opens the stanzas made for it.
class Identity {
 public:
  virtual ~Identity() = default;
  virtual Unwrapped unwrap(const Stanza& stanza, FileKeySlot file_key) const = 0;
};

// A text read as a key of one kind: the key, a problem (the text is of this kind but
// broken: the line for the user), or neither (the text is not of this kind).
template <class Key>
struct KeyParse {
  std::unique_ptr<Key> key;
  std::string problem;
  bool of_this_kind() const { return key != nullptr || !problem.empty(); }
};

struct KeyKind {
  std::string_view name;  // as the user knows it: "X25519", "ssh-ed25519"
  // A recipient: an -r argument or a line of a recipients file, without its line end.
  KeyParse<Recipient> (*parse_recipient)(std::string_view text);
  // An identity: one line of an identity file, or, for a file that begins "-----BEGIN",
  // the whole file (an SSH private key). The text may be a secret: a problem never quotes it.
  KeyParse<Identity> (*parse_identity)(std::string_view text);
};

// Every kind this program knows, in the order they are tried.
std::span<const KeyKind* const> key_kinds();

// The first kind's reading of `text`; a problem when no kind takes it.
KeyParse<Recipient> parse_recipient(std::string_view text);
KeyParse<Identity> parse_identity(std::string_view text);

using Recipients = std::vector<std::unique_ptr<Recipient>>;
using Identities = std::vector<std::unique_ptr<Identity>>;

}  // namespace quindora::age
