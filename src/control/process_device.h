// The console device the program runs on, chosen by the system it was built for: the
// terminal on POSIX systems (process_device_posix.cpp), Windows' console on Windows
// (process_device_windows.cpp).
#pragma once

#include <memory>

#include "console/process_device.h"

namespace quindora {

// The device on standard input and `screen_fd` (-1: the screen is shown nowhere).
std::unique_ptr<ProcessDevice> open_process_device(int screen_fd);

}  // namespace quindora
