/*
 * Hands the same request and console to one of two roads and returns its outcome unchanged.
 */
#include "control/program.h"

#include "control/command_line.h"
#include "control/interactive.h"

namespace quindora {

ProgramOutcome run_program(Request& request, Console& con, int argc, char** argv) {
  if (argc > 1) return run_command_line(request, con, argc, argv);
  return run_interactive(request, con);
}

}  // namespace quindora
