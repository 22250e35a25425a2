/*
 * Puts a TerminalDevice behind the ProcessDevice interface by forwarding each call unchanged, so
 * code that holds the device needs no terminal header.
 */
#include "console/process_device.h"

#include "terminal/terminal.h"

namespace quindora {
namespace {

class ProcessTerminal final : public ProcessDevice {
 public:
  explicit ProcessTerminal(int screen_fd) : terminal_(options(screen_fd)) {}

  void present(const Frame& frame, bool urgent) override { terminal_.present(frame, urgent); }
  int read_key() override { return terminal_.read_key(); }
  void pause(int ms) override { terminal_.pause(ms); }
  void bell() override { terminal_.bell(); }
  void finish(const Frame& last) override { terminal_.finish(last); }
  void move_plain_text(int fd) override { terminal_.move_plain_text(fd); }

 private:
  // Static because it runs before terminal_ exists, to build its argument; options other than
  // out_fd keep their defaults.
  static TerminalDevice::Options options(int screen_fd) {
    TerminalDevice::Options o;
    o.out_fd = screen_fd;
    return o;
  }

  TerminalDevice terminal_;
};

}  // namespace

// The caller owns the device, and the terminal inside lives exactly as long.
std::unique_ptr<ProcessDevice> open_process_device(int screen_fd) {
  return std::make_unique<ProcessTerminal>(screen_fd);
}

}  // namespace quindora
