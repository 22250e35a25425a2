// The sequence read instead of taken from the command line, where other processes could
// see it: typed on the terminal without echo, or the first line of standard input.
#pragma once

#include <string>

#include "control/request.h"
#include "system/failure.h"

namespace quindora {

// The sequence argument that asks for the sequence to be read.
constexpr const char* kReadSequenceArgument = "-";

// Reads the sequence into `request`, converted and cut by the one rule for a sequence
// (control/sequence_text.h). When `in_fd` is a terminal the sequence is typed there with
// echo off, the prompt written to that same terminal, and when `twice` typed again: two
// that differ are refused. Otherwise it is the first line of `in_fd`, without its line end
// ("\n" or "\r\n"), and nothing after that line is read. A line that holds a zero byte is
// refused. The failure: kReadFailed with the system's error, kSequenceHasNul for the zero
// byte, kSequencesDiffer for two that differ. Nothing of it is kept outside the request; the
// terminal's echo comes back on every road, a signal's included (the terminal guard puts the
// settings back).
Result<void> read_sequence(Request& request, int in_fd, bool twice);

// The passphrase of a sealed identity file, read the same way and once, after `prompt` on
// a terminal: into `holder`'s passphrase (its sequence is filled too, and not used).
Result<void> read_key_file_passphrase(Request& holder, int in_fd, std::string_view prompt);

// What a failure of the two above says, for a line of standard error after the program's
// name.
std::string sequence_failure_text(const Failure& failure);

}  // namespace quindora
