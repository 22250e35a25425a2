// Whether a file is an age file sealed to keys, told from its header alone: the dialog asks
// for an identity file instead of using the sequence when it is.
#pragma once

#include <string>

namespace quindora::age {

// True when `name` opens, begins like an age file (binary or armored) and has a readable
// header without a scrypt stanza. Reads up to the header's end; a pipe loses what it gave.
bool sealed_to_keys(const std::string& name);

}  // namespace quindora::age
