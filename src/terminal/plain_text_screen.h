// The screen for output that is no terminal taking escape sequences (a log, a pipe, a dumb
// terminal): nothing until the end, and then the last frame as plain text, in UTF-8 or,
// outside a UTF-8 locale, in the ASCII stand-ins (terminal/ascii_fallback.h) that a
// terminal in that locale shows.
#pragma once

#include "terminal/display.h"

namespace quindora {

class PlainTextScreen : public Display {
 public:
  PlainTextScreen(int out_fd, bool utf8) : out_fd_(out_fd), utf8_(utf8) {}

  bool shows_frames() const override { return false; }
  void present(const Frame& frame, bool urgent) override;
  void catch_up() override {}
  void bell() override {}
  void repaint_if_due() override;
  void take_probe_finding(const GlyphProbeResult&) override {}
  void start_probe(TerminalInput&) override {}
  void finish() override;
  void move_plain_text(int fd) override { out_fd_ = fd; }

  long bytes_written() const override { return bytes_written_; }
  int frames_written() const override { return 0; }

 private:
  int out_fd_;
  bool utf8_;
  Screen last_screen_{};
  bool have_frame_ = false;
  long bytes_written_ = 0;
};

}  // namespace quindora
