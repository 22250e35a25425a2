// The interactive road: the start screen, the request dialog and the pass, turn after turn,
// until the user leaves.
#pragma once

#include "console/console.h"
#include "control/state.h"

namespace quindora {

// One turn's questions: the start screen, the three fields and the confirmation prompt.
// Leaves the verdict in state.doit (kRunPass, kBackToStart or kLeave), the mode flags when
// the prompt was reached, and the answers in state. Returns 0.
int getinfo(State& state, Console& con);

// Turns until the user leaves, then the closing effects. Returns the exit status.
int run_interactive(State& state, Console& con);

}  // namespace quindora
