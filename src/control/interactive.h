// The interactive road: the start screen, the request dialog and the pass, turn after turn,
// until the user leaves.
#pragma once

#include "console/console.h"
#include "control/request.h"
#include "control/runner.h"

namespace quindora {

// How a turn of the dialog ends.
enum class Verdict {
  kRunPass,       // E or U at the prompt, or S and the same sequence typed again
  kRunEmptyPass,  // Enter on an empty field: the pass runs with an empty sequence, shows
                  // its first line and stops
  kBackToStart,   // any other key at the prompt, or S and another sequence typed again
  kLeave,         // Escape at the start screen, in a field (the repeated sequence's too) or
                  // at the prompt
};

// One turn's questions: the start screen, the three fields and the confirmation prompt.
// The answers go into `request`, the direction only when the prompt names one.
Verdict ask_request(Request& request, Console& con);

// Turns until the user leaves, then the closing effects. Returns the exit status, and
// where the last screen goes when a pass wrote into standard output.
ProgramOutcome run_interactive(Request& request, Console& con);

}  // namespace quindora
