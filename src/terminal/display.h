// Where the terminal device shows the screen: on the terminal itself, frame by frame
// (terminal/terminal_screen.h), or, when output is no terminal that takes escape
// sequences, once at the end as plain text (terminal/plain_text_screen.h). The device picks
// one when it is made.
#pragma once

#include "console/screen.h"
#include "terminal/terminal_input.h"

namespace quindora {

class Display {
 public:
  Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  virtual ~Display() = default;

  // Whether frames reach a terminal as they come.
  virtual bool shows_frames() const = 0;
  virtual void present(const Frame& frame, bool urgent) = 0;
  // Draws a frame held back once its time has come (terminal/frame_pacing.h).
  virtual void catch_up() = 0;
  virtual void bell() = 0;
  // Repaints the whole screen after a resize or a resume, or when a probe's finding changed
  // how it is drawn.
  virtual void repaint_if_due() = 0;
  // What the glyph probe found (the glyphs' width, maybe the colours), for the next frames.
  virtual void take_probe_finding(const GlyphProbeResult& found) = 0;
  // Asks the terminal, once, how wide it draws the glyphs (terminal/glyph_probe.h), and
  // maybe which colours it shows; the answers come through `input`.
  virtual void start_probe(TerminalInput& input) = 0;
  // The last frame stays on display, and the terminal is handed back as it was found.
  virtual void finish() = 0;
  // The plain text at the end goes to `fd` instead (-1: nowhere).
  virtual void move_plain_text(int fd) = 0;

  virtual long bytes_written() const = 0;
  virtual int frames_written() const = 0;
};

}  // namespace quindora
