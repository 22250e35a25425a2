// The device of the console the process itself runs on: the terminal on POSIX systems
// (terminal/), the console on Windows (windows_console/). Program control opens the one of
// its system (control/process_device.h).
#pragma once

#include "console/device.h"

namespace quindora {

class ProcessDevice : public Device {
 public:
  // The program is done: `last` is shown and stays, the terminal or console is handed back
  // as it was found; output that shows no screen gets `last` as plain text. Runs once.
  virtual void finish(const Frame& last) = 0;
  // The plain text at the end goes to `fd` instead (-1: nowhere), since what was the
  // output now holds other data.
  virtual void move_plain_text(int fd) = 0;
};

}  // namespace quindora
