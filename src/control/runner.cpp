/*
 * Brackets one program run between installing and removing the terminal guard, and holds its
 * messages back until the device has been given the last frame and destroyed.
 */
#include "control/runner.h"

#include "console/plain_text.h"
#include "control/process_device.h"
#include "system/standard_descriptors.h"
#include "system/terminal_guard.h"
#include "system/write_all.h"

namespace quindora {

int run_on_terminal(const std::function<ProgramOutcome(Console&)>& program, void (*on_interrupt)(),
                    int screen_fd) {
  terminal_guard::install(on_interrupt);
  ProgramOutcome outcome;
  {
    const std::unique_ptr<ProcessDevice> device = open_process_device(screen_fd);
    Console con(*device);
    outcome = program(con);
    // Comes before finish(), so that the last frame already goes to the new descriptor.
    if (outcome.last_screen_fd) device->move_plain_text(*outcome.last_screen_fd);
    device->finish(Frame{con.screen(), con.cursor_screen_x(), con.cursor_screen_y()});
  }
  if (!outcome.output_line.empty()) write_all(STDOUT_FILENO, outcome.output_line + "\n");
  // The failure goes in front, so that it is printed before the warnings.
  if (!outcome.failure.empty()) outcome.notices.insert(outcome.notices.begin(), outcome.failure);
  for (const std::string& notice : outcome.notices)
    write_all(kStandardError, printable_line(notice) + "\n");
  terminal_guard::uninstall();
  return outcome.status;
}

}  // namespace quindora
