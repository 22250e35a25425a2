/*
 * Wraps `screen_fd` in a Windows console device that the caller owns.
 */
#include "control/process_device.h"

#include "windows_console/console_device.h"

namespace quindora {

std::unique_ptr<ProcessDevice> open_process_device(int screen_fd) {
  return std::make_unique<windows_console::ConsoleDevice>(screen_fd);
}

}  // namespace quindora
