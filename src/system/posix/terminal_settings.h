// What the terminal modes tell the terminal guard: the settings a signal handler puts back.
#pragma once

#include <termios.h>

namespace quindora::terminal_guard {

// The settings a handler puts back on `fd`, and the raw settings that resuming after a
// stop restores; `raw` null means raw mode is off now. `fd` -1 forgets them.
void set_terminal_settings(int fd, const termios* saved, const termios* raw);

}  // namespace quindora::terminal_guard
