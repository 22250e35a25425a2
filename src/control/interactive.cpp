#include "control/interactive.h"

#include "control/command_line.h"
#include "screens/usage.h"

namespace quindora {

// The dialog is not built yet: without arguments the program shows how to use the command
// line instead, and says by its exit status that it did no pass.
int run_interactive(State& /*state*/, Console& con) {
  showusage(con);
  return kExitUsage;
}

}  // namespace quindora
