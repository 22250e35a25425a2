// The real terminal as the console's device: the keys from the terminal's input
// (terminal/terminal_input.h), and the screen shown on the terminal, paced to about 60
// frames a second (terminal/terminal_screen.h), or, when standard output is not a terminal
// or TERM names a dumb one, written as plain text at the end (terminal/plain_text_screen.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "console/process_device.h"
#include "terminal/colour_mode.h"
#include "terminal/display.h"
#include "terminal/frame_pacing.h"
#include "terminal/terminal_input.h"

namespace quindora {

class TerminalDevice final : public ProcessDevice {
 public:
  struct Options {
    int in_fd = 0;   // keys
    int out_fd = 1;  // frames; -1: the screen is shown nowhere
    // Glyphs outside ASCII as UTF-8, on the terminal and in the plain text; otherwise
    // their ASCII stand-ins. Decided by the locale when not given.
    std::optional<bool> utf8;
    // How the PC's colours go out; decided by the environment when not given
    // (terminal/colour_mode.h).
    std::optional<ColourMode> colours;
    // Whether the terminal gives each glyph outside ASCII one cell; when not given, the
    // terminal is asked once keys are read raw (terminal/glyph_probe.h), and its answer,
    // read as it comes, counts from the next frame on.
    std::optional<bool> glyphs_one_cell;
    // Milliseconds of a monotonic clock, for the frame pacing; the steady clock when empty.
    // Whoever gives a clock of its own calls catch_up() itself.
    std::function<int64_t()> now_ms;
  };

  // A non-urgent frame closer than this to the last one drawn is held back, and drawn when
  // its time comes unless a newer frame took its place.
  static constexpr int kFrameIntervalMs = FramePacing::kFrameIntervalMs;

  explicit TerminalDevice(Options options);
  TerminalDevice() : TerminalDevice(Options{}) {}
  ~TerminalDevice() override;

  void present(const Frame& frame, bool urgent) override;
  int read_key() override;
  void pause(int ms) override;
  void bell() override;

  // Draws the frame held back by the pacing once its time has come, so the terminal never
  // stays behind while the program is busy elsewhere (a pass waiting for a slow source).
  // With the steady clock a timer thread calls it; with a clock given, its giver does.
  void catch_up();

  // The program is done: `last` is shown and stays on the terminal, pen and modes are as
  // the terminal started, the cursor is where the console's is (on a fresh row when the
  // prompt would land on painted cells) and, when the program had put the terminal into
  // raw mode, keys typed ahead are discarded and termios is back. With output that is not
  // a terminal, `last` goes out as plain text instead.
  // Runs once; the destructor calls it, with the last frame presented, when nobody did.
  void finish(const Frame& last) override;
  void finish();

  // With output that is not a terminal, the plain text at the end goes to `fd` instead
  // (-1: nowhere), since what was the output now holds other data.
  void move_plain_text(int fd) override;

  long bytes_written() const { return display_->bytes_written(); }
  int frames_written() const { return display_->frames_written(); }

 private:
  void start_probe();
  void take_probe_finding();

  TerminalInput input_;
  std::unique_ptr<Display> display_;
  bool may_probe_ = false;
  bool finished_ = false;
};

}  // namespace quindora
