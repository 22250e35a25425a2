// Picks the road by the command line and runs it.
#pragma once

#include "console/console.h"
#include "control/request.h"
#include "control/runner.h"

namespace quindora {

// No argument after the program's name: the interactive road (on a dumb terminal the
// usage screen and a line that says why, status 2); any: the command line.
ProgramOutcome run_program(Request& request, Console& con, int argc, char** argv);

}  // namespace quindora
