// Picks the road by the command line and runs it; returns the process's exit status.
#pragma once

#include "console/console.h"
#include "control/state.h"

namespace quindora {

int run_program(State& state, Console& con, int argc, char** argv);

}  // namespace quindora
