// The command-line road: one pass over the files named by the arguments, no questions.
#pragma once

#include <string>
#include <string_view>

#include "cipher/direction.h"
#include "console/console.h"
#include "control/request.h"
#include "control/runner.h"

namespace quindora {

// Exit statuses of the program.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // the pass showed its error panel
constexpr int kExitUsage = 2;   // too few arguments: the usage screen

// `argv[1]` the mode (its last character: e/E encrypts, u/U unencrypts, anything else
// copies), then the source, the destination and the sequence; further arguments are
// ignored. The sequence argument is wiped in place as soon as it is copied, so the
// process's visible command line no longer shows it, and the request's copy once the pass
// is done. A failed pass hands back its line for standard error.
ProgramOutcome run_command_line(Request& request, Console& con, int argc, char** argv);

// The direction the mode argument names by its last character.
Direction direction_of_mode(std::string_view mode);

// The sequence as the console's CP437 characters when every character of the UTF-8
// argument has one, else its bytes as they are; cut after 400 characters.
std::string sequence_from_argument(std::string_view argument);

}  // namespace quindora
