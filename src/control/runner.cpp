#include "control/runner.h"

#include <unistd.h>

#include "console/plain_text.h"
#include "console/terminal.h"
#include "console/terminal_guard.h"
#include "system/write_all.h"

namespace quindora {

int run_on_terminal(const std::function<ProgramOutcome(Console&)>& program,
                    void (*on_interrupt)()) {
  terminal_guard::install(on_interrupt);
  ProgramOutcome outcome;
  {
    TerminalDevice device;
    Console con(device);
    outcome = program(con);
    device.finish(Frame{con.screen(), con.cursor_screen_x(), con.cursor_screen_y()});
  }
  if (!outcome.failure.empty()) {
    const std::string line = printable_line(outcome.failure) + "\n";
    write_all(STDERR_FILENO, line);
  }
  terminal_guard::uninstall();
  return outcome.status;
}

}  // namespace quindora
