// The screen on a terminal: each frame turned into the bytes that change what the terminal
// shows (terminal/renderer.h), paced (terminal/frame_pacing.h), with the bytes that put the
// terminal back always ready for the terminal guard, and the whole screen painted again
// after a resize or a resume.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "terminal/colour_mode.h"
#include "terminal/display.h"
#include "terminal/frame_pacing.h"
#include "terminal/renderer.h"

namespace quindora {

class TerminalScreen : public Display {
 public:
  // Frames go to terminal `out_fd`; `now` as for FramePacing. `ask_colours`: the probe asks
  // the terminal for its colours too (terminal/colour_query.h).
  TerminalScreen(int out_fd, bool utf8, ColourMode colours, bool glyphs_one_cell, bool ask_colours,
                 std::function<int64_t()> now);
  ~TerminalScreen() override;

  bool shows_frames() const override { return true; }
  void present(const Frame& frame, bool urgent) override;
  void catch_up() override;
  void bell() override;
  void repaint_if_due() override;
  void take_probe_finding(const GlyphProbeResult& found) override;
  void start_probe(TerminalInput& input) override;
  void finish() override;
  void move_plain_text(int) override {}

  long bytes_written() const override;
  int frames_written() const override;

 private:
  // Takes the resizes and resumes since the last look; true when they call for a repaint.
  bool repaint_due();
  void query_size();
  void draw(const Frame& frame);
  void redraw_last();
  bool write_out(std::string_view bytes);

  int out_fd_;
  bool ask_colours_;
  // Guards all the drawing state: the pacing's timer thread draws too. Signal handlers
  // never take it.
  mutable std::mutex mutex_;
  Renderer renderer_;
  Screen last_screen_{};  // the last frame drawn
  int last_x_ = 1;
  int last_y_ = 1;
  bool have_frame_ = false;
  int rows_to_history_ = 0;  // rows the terminal grew by since the last frame
  bool bell_pending_ = false;
  bool finished_ = false;
  long bytes_written_ = 0;
  int frames_written_ = 0;
  FramePacing pacing_;  // last: its timer ends before the state it draws goes
};

}  // namespace quindora
