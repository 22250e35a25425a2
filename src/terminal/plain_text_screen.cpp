#include "terminal/plain_text_screen.h"

#include <string>

#include "console/plain_text.h"
#include "system/terminal_guard.h"
#include "system/write_all.h"
#include "terminal/ascii_fallback.h"

namespace quindora {

namespace {

// A resize or a resume changes nothing here, but is taken, so that its wake-up does not
// cut every later wait short.
void take_events() {
  terminal_guard::take_resized();
  terminal_guard::take_resumed();
}

Screen with_ascii_stand_ins(Screen screen) {
  for (Cell& cell : screen.cells) cell.ch = static_cast<uint8_t>(ascii_stand_in(cell.ch));
  return screen;
}

}  // namespace

void PlainTextScreen::present(const Frame& frame, bool urgent) {
  take_events();
  // Only the end shows; an urgent frame may be the last one.
  if (!urgent) return;
  last_screen_ = frame.screen;
  have_frame_ = true;
}

void PlainTextScreen::repaint_if_due() {
  take_events();
}

void PlainTextScreen::finish() {
  if (!have_frame_ || out_fd_ < 0) return;
  const std::string text = plain_text(utf8_ ? last_screen_ : with_ascii_stand_ins(last_screen_));
  if (!terminal_guard::begin_output()) return;
  if (write_all(out_fd_, text)) bytes_written_ += static_cast<long>(text.size());
  terminal_guard::end_output();
}

}  // namespace quindora
