// The real terminal: the one place where the console meets file descriptors, termios and
// the clock. It shows frames through the Renderer, paced to about 60 a second, and reads
// keys through the KeyDecoder. When standard output is not a terminal, or TERM names a
// dumb one, it writes nothing until the end and then the screen as plain text.
#pragma once

#include <termios.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "console/colour_mode.h"
#include "console/console.h"
#include "console/device.h"
#include "console/glyph_probe.h"
#include "console/key_decoder.h"
#include "console/renderer.h"

namespace quindora {

class TerminalDevice : public Device {
 public:
  struct Options {
    int in_fd = 0;   // keys
    int out_fd = 1;  // frames; -1: the screen is shown nowhere
    // Glyphs outside ASCII as UTF-8, on the terminal and in the plain text; otherwise
    // their ASCII stand-ins. Decided by the locale when not given.
    std::optional<bool> utf8;
    // How the PC's colours go out; decided by the environment when not given
    // (console/colour_mode.h).
    std::optional<ColourMode> colours;
    // Whether the terminal gives each glyph outside ASCII one cell; when not given, the
    // terminal is asked once keys are read raw (console/glyph_probe.h), and its answer,
    // read as it comes, counts from the next frame on.
    std::optional<bool> glyphs_one_cell;
    // Milliseconds of a monotonic clock, for the frame pacing; the steady clock when empty.
    // Whoever gives a clock of its own calls catch_up() itself.
    std::function<int64_t()> now_ms;
  };

  // A non-urgent frame closer than this to the last one drawn is held back, and drawn when
  // its time comes unless a newer frame took its place.
  static constexpr int kFrameIntervalMs = 16;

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
  void finish(const Frame& last);
  void finish();

  // With output that is not a terminal, the plain text at the end goes to `fd` instead
  // (-1: nowhere), since what was the output now holds other data.
  void move_plain_text(int fd);

  bool output_is_terminal() const { return out_tty_; }
  bool raw_mode() const { return raw_on_; }
  long bytes_written() const;
  int frames_written() const;

 private:
  int64_t now() const;
  bool take_events();
  void draw(const Frame& frame);
  void redraw_last();
  void query_size();
  std::string prepare_terminal();
  bool may_probe() const;
  void start_probe();
  void read_probe_answers();
  void await_probe_answers();
  void take_input(std::string_view bytes);
  void enter_raw();
  void leave_raw();
  void feed_keys(std::string_view bytes);
  bool wait_input(int timeout_ms);
  bool write_out(std::string_view bytes);
  void hold_back(const Frame& frame);
  void catch_up_locked();
  void timer_loop();
  void stop_timer();
  void repaint_if_due();

  Options options_;
  bool in_tty_ = false;
  bool out_tty_ = false;
  termios saved_{};
  bool raw_on_ = false;
  bool finished_ = false;

  Renderer renderer_;
  KeyDecoder decoder_;
  bool input_ended_ = false;
  // The probe whose answers are awaited (until the time given): they are no keys. Its
  // finding is taken over by the renderer at the next frame.
  bool probe_asked_ = false;
  std::optional<GlyphProbe> probe_;
  int64_t probe_until_ms_ = 0;
  std::optional<GlyphProbeResult> probe_found_;

  Screen last_screen_{};  // the last frame drawn (or, as plain text, the last urgent one)
  int last_x_ = 1;
  int last_y_ = 1;
  bool have_frame_ = false;
  bool bell_pending_ = false;
  int64_t last_draw_ms_ = 0;
  bool drawn_once_ = false;

  // The frame held back, and the thread that draws it in time. The mutex guards all the
  // drawing state above; signal handlers never take it.
  mutable std::mutex mutex_;
  std::condition_variable timer_wake_;
  std::thread timer_;
  bool stop_timer_ = false;
  bool held_ = false;
  Screen held_screen_{};
  int held_x_ = 1;
  int held_y_ = 1;

  long bytes_written_ = 0;
  int frames_written_ = 0;
};

}  // namespace quindora
