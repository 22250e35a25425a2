// Running the program on the process's own terminal, and what a run hands back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "system/standard_descriptors.h"

namespace quindora {

// What a program run hands back: its exit status and, when it failed, one line for
// standard error; then any further lines for it (warnings, an incomplete file left).
struct ProgramOutcome {
  int status = 0;
  std::string failure;
  std::vector<std::string> notices = {};
  // Set when a pass of the dialog wrote its data into standard output: where the last
  // screen goes instead (screen_descriptor_for), so that it does not land in the data.
  std::optional<int> last_screen_fd = {};
  // A line for standard output, after the last screen (--help, --version).
  std::string output_line = {};
};

// Runs `program` on the process's own terminal (standard input and `screen_fd`, standard
// output unless that is where the data goes; -1 shows the screen nowhere), then shows
// the last frame, hands the terminal back and prints the failure line and the notices, if
// any, to standard error, with control characters made harmless. Returns the program's
// status.
// Signals and crashes meanwhile leave the terminal usable (system/terminal_guard.h);
// `on_interrupt` runs in their handlers and must be async-signal-safe.
int run_on_terminal(const std::function<ProgramOutcome(Console&)>& program,
                    void (*on_interrupt)() = nullptr, int screen_fd = kStandardOutput);

}  // namespace quindora
