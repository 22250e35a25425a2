// The command-line road: one pass over the files named by the arguments, no questions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cipher/direction.h"
#include "console/console.h"
#include "control/request.h"
#include "control/runner.h"

namespace quindora {

// Exit statuses of the program.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // the pass showed its error panel, or wrote nothing
constexpr int kExitUsage = 2;   // too few arguments, or a mode word: the usage screen

// `argv[1]` the mode (its last character: e/E encrypts, u/U unencrypts or opens a sealed
// file, s/S seals, anything else copies; a longer word that names none is refused, see
// mode_is_refused), then the source, the destination and the sequence
// (control/sequence_text.h); further arguments are ignored. The sequence argument is wiped
// in place as soon as it is taken, so the process's visible command line no longer shows
// it, and the request's copy once the pass is done. A sequence argument "-" has the
// sequence read instead (control/sequence_input.h). A failed pass, or a sequence that could
// not be read, hands back its line for standard error; an empty sequence, which writes
// nothing, fails with a line of its own; a copy made by a mode that names no direction
// succeeds with a line that says so. Fewer than four arguments show the usage screen with
// status 2, or, for "--help" and "--version" first, with status 0 and their line for
// standard output (control/about.h).
ProgramOutcome run_command_line(Request& request, Console& con, int argc, char** argv);

// The direction the mode argument names by its last character.
Direction direction_of_mode(std::string_view mode);
// True when that last character names a direction at all; else the pass copies.
bool mode_names_direction(std::string_view mode);

// The longest mode that copies when its last character names no direction ("x", "/x",
// "-"). A longer one is a word ("seal", "encrypt", "--encrypt") whose user meant a
// direction: it is refused with the usage screen before anything is read or asked.
constexpr size_t kLongestCopyMode = 2;
bool mode_is_refused(std::string_view mode);
// The line for standard error that names the mode letters.
std::string refused_mode_line(std::string_view mode);

// Where the screen goes for these arguments: standard output, unless a command-line pass
// writes its data into standard output's own file or pipe (not a terminal). Then standard
// error, unless that is the same file or pipe as well: -1, the screen goes nowhere.
int screen_descriptor(int argc, char** argv);

}  // namespace quindora
