// The interactive road: the start screen, the request dialog and the pass, turn after turn,
// until the user leaves.
#pragma once

#include "console/console.h"
#include "control/state.h"

namespace quindora {

// Returns the exit status.
int run_interactive(State& state, Console& con);

}  // namespace quindora
