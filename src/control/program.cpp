#include "control/program.h"

#include <string.h>  // explicit_bzero

#include "control/command_line.h"
#include "control/interactive.h"

namespace quindora {

int run_program(State& state, Console& con, int argc, char** argv) {
  explicit_bzero(state.quindorall, sizeof state.quindorall);
  state.doit = kSequenceSize;  // it counted through the sequence buffer as that was cleared
  if (argc > 1) return run_command_line(state, con, argc, argv);
  return run_interactive(state, con);
}

}  // namespace quindora
