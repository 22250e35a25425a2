#include "control/program.h"

#include <cstdlib>
#include <string_view>

#include "control/command_line.h"
#include "control/interactive.h"
#include "screens/usage.h"

namespace quindora {

namespace {

// A terminal that takes no escape sequences (an editor's shell buffer, a serial console)
// shows the screen only once, as plain text at the end: a dialog there would wait for keys
// unseen.
bool terminal_is_dumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace

ProgramOutcome run_program(Request& request, Console& con, int argc, char** argv) {
  if (argc > 1) return run_command_line(request, con, argc, argv);
  if (terminal_is_dumb()) {
    show_usage(con);
    return {kExitUsage,
            "quindora: the dialog needs a terminal that takes escape sequences; use quindora "
            "MODE SOURCE DESTINATION SEQUENCE"};
  }
  return run_interactive(request, con);
}

}  // namespace quindora
