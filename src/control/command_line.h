// The command-line road: one pass over the files named by the arguments, no questions.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "control/state.h"

namespace quindora {

// Exit statuses of the program.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // the pass showed its error panel
constexpr int kExitUsage = 2;   // too few arguments: the usage screen

constexpr int kSequenceLength = kSequenceSize - 1;

// `argv[1]` the mode (its last character: e/E encrypts, u/U unencrypts, anything else
// copies), then the source, the destination and the sequence; further arguments are
// ignored. The sequence argument is wiped in place as soon as it is copied, so the
// process's visible command line no longer shows it. Returns the exit status.
int run_command_line(State& state, Console& con, int argc, char** argv);

// Sets state.encrypt and state.unencrypt from the last character of the mode argument.
void take_mode(State& state, std::string_view mode);

// The sequence as the console's CP437 characters when every character of the UTF-8
// argument has one, else its bytes as they are; cut after 400 characters.
std::string sequence_from_argument(std::string_view argument);

}  // namespace quindora
