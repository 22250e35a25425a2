// What the user asks of one pass, from the command line or the dialog: the two file names,
// the direction and the sequence.
#pragma once

#include <optional>
#include <string>

#include "cipher/direction.h"
#include "cipher/file_pass.h"

namespace quindora {

constexpr int kSequenceLength = 400;
constexpr int kSequenceSize = kSequenceLength + 1;  // and the terminating zero

struct Request {
  std::string source;  // as the system is to open it
  std::string destination;
  Direction direction = Direction::kCopy;
  char sequence[kSequenceSize] = {};  // CP437, zero-terminated

  ~Request();  // wipes the sequence

  // The pass's view of the request; the sequence stays here.
  PassRequest for_pass() const;
};

// Empties the sequence, every byte of it.
void wipe_sequence(Request& request);

// The one rule for the mode letters, on the command line and at the dialog's prompt: "e" or
// "E" encrypts, "u" or "U" unencrypts; any other character names no direction.
std::optional<Direction> direction_of_letter(int letter);

}  // namespace quindora
