// The command line's key options, after the mode, the source and the destination:
//
//   s SRC DST [-a] (-r RECIPIENT | -R FILE)...   seal to keys, in the order given
//   s SRC DST -a SEQUENCE|-                      an armored passphrase file
//   u SRC DST -i FILE [-i FILE]...               open with identity files
//
// The arguments from the fourth on are key options only when the fourth is exactly -r,
// -R, -i or -a and a fifth follows; otherwise the fourth is the sequence, as always.
#pragma once

#include <string>
#include <vector>

#include "cipher/direction.h"

namespace quindora {

struct KeyOption {
  char letter;  // 'r', 'R' or 'i'
  std::string value;
};

struct KeyArguments {
  bool used = false;  // the arguments from the fourth on are key options
  bool armored = false;
  std::vector<KeyOption> options;  // in the order given
  int sequence_index = -1;         // the form "-a SEQUENCE": the sequence's argument
  std::string refusal;             // when not empty: the line for standard error
};

// `direction` and `names_direction` from the mode argument.
KeyArguments parse_key_arguments(Direction direction, bool names_direction, int argc, char** argv);

}  // namespace quindora
