// The one rule by which a text becomes a sequence, whatever road it comes by (an argument,
// a line read for "-"): the whole UTF-8 text is converted to the console's CP437
// characters when every one of them has a code there, else it counts as its own bytes;
// either is then cut after 400.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/utf8.h"
#include "system/secret.h"

namespace quindora {

// Takes a text a byte at a time, or in pieces, and keeps nothing of it outside locked,
// wiped memory: the first 400 characters converted and the first 400 bytes as they are,
// until the end of the text shows which of the two it is.
class SequenceFromText {
 public:
  SequenceFromText();
  ~SequenceFromText();
  SequenceFromText(const SequenceFromText&) = delete;
  SequenceFromText& operator=(const SequenceFromText&) = delete;

  void add(uint8_t byte);
  void add(std::string_view bytes);

  // A zero byte, which no sequence may hold, was in the text.
  bool holds_zero_byte() const { return zero_byte_; }

  // Every byte of the text, uncut: an age file's passphrase is the text as given.
  const Secret& bytes_as_given() const { return given_; }

  // The sequence of the whole text added, into `sequence` (emptied first; its capacity is at
  // least 400).
  void finish(Secret& sequence);

 private:
  Utf8Decoder decoder_;
  bool converts_ = true;  // every character so far has a CP437 code
  bool zero_byte_ = false;
  Secret converted_;
  Secret bytes_;
  Secret given_;
};

// The sequence of `text` by the same rule.
void sequence_from_text(std::string_view text, Secret& sequence);

}  // namespace quindora
