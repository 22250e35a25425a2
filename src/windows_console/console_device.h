// The program's device on the Windows console: frames painted with the console's cell
// calls, the PC attribute as the cell's attribute (the console's own 16 colours), keys
// read as console events and mapped to the PC codes. Standard output that is no console
// (a file, a pipe) gets the last screen as plain text instead, as on a terminal.
#pragma once

#include <memory>

#include "console/process_device.h"

namespace quindora::windows_console {

class ConsoleDevice final : public ProcessDevice {
 public:
  // Frames go to the console behind `screen_fd` (-1: the screen is shown nowhere); keys
  // come from standard input.
  explicit ConsoleDevice(int screen_fd = 1);
  ~ConsoleDevice() override;

  void present(const Frame& frame, bool urgent) override;
  int read_key() override;
  void pause(int ms) override;
  void bell() override;

  // The program is done: `last` is shown and stays, the console's input mode and cursor
  // are as they were found, the cursor below the painted part of the cursor's row. Output
  // that is no console gets `last` as plain text. Runs once; the destructor calls it with
  // the last frame when nobody did.
  void finish(const Frame& last) override;
  // The plain text at the end goes to `fd` instead (-1: nowhere).
  void move_plain_text(int fd) override;

  bool output_is_console() const;

  struct State;  // Windows' side

 private:
  void finish_once(const Frame& last);

  std::unique_ptr<State> state_;
};

}  // namespace quindora::windows_console
