/*
 * Builds a TerminalDevice whose options keep their defaults except for the output descriptor,
 * `screen_fd`.
 */
#include "control/process_device.h"

#include "terminal/terminal.h"

namespace quindora {

std::unique_ptr<ProcessDevice> open_process_device(int screen_fd) {
  TerminalDevice::Options options;
  options.out_fd = screen_fd;
  return std::make_unique<TerminalDevice>(options);
}

}  // namespace quindora
