// The sequence read instead of taken from the command line, where other processes could
// see it: typed on the terminal without echo, or the first line of standard input.
#pragma once

#include <string>

#include "control/request.h"

namespace quindora {

// The sequence argument that asks for the sequence to be read.
constexpr const char* kReadSequenceArgument = "-";

struct SequenceReading {
  bool ok = false;
  std::string failure;  // when not ok: the line for standard error
};

// Reads the sequence into `request`, converted and cut by the one rule for a sequence
// (control/sequence_text.h). When `in_fd` is a terminal the sequence is typed there with
// echo off, the prompt written to that same terminal, and when `twice` typed again: two
// that differ are refused. Otherwise it is the first line of `in_fd`, without its line end
// ("\n" or "\r\n"), and nothing after that line is read. A line that holds a zero byte is
// refused. Nothing of it is kept outside the request; the terminal's echo comes back on
// every road, a signal's included (the terminal guard puts the settings back).
SequenceReading read_sequence(Request& request, int in_fd, bool twice);

// The passphrase of a sealed identity file, read the same way and once, after `prompt` on
// a terminal: into `holder`'s passphrase (its sequence is filled too, and not used).
SequenceReading read_key_file_passphrase(Request& holder, int in_fd, std::string_view prompt);

}  // namespace quindora
