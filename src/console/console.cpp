/*
 * Keeps a text screen in memory and shows it through a Device. Output changes cells of screen_
 * inside window_, at a cursor counted from 1 within that window, and then calls changed(), which
 * presents the frame with false. Waiting for a key, delay() and flush() present it with true
 * first.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quindora {

namespace {

bool on_screen(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kColumns && bottom <= kRows && left <= right &&
         top <= bottom;
}

}  // namespace

Console::Console(Device& device) : device_(device) {}

void Console::window(int left, int top, int right, int bottom) {
  // A window that does not fit is ignored, and the old one stays with its cursor.
  if (!on_screen(left, top, right, bottom)) return;
  window_ = Rect{left, top, right, bottom};
  cursor_x_ = 1;
  cursor_y_ = 1;
  changed();
}

void Console::clrscr() {
  for (int y = window_.top; y <= window_.bottom; ++y)
    for (int x = window_.left; x <= window_.right; ++x) screen_.at(x, y) = Cell{' ', attr_};
  cursor_x_ = 1;
  cursor_y_ = 1;
  changed();
}

void Console::gotoxy(int x, int y) {
  if (x < 1 || y < 1 || x > width() || y > height()) return;
  cursor_x_ = x;
  cursor_y_ = y;
  changed();
}

// Setting either colour leaves the terminal's default pen behind for good.
void Console::textcolor(int colour) {
  // The low four bits hold the text colour, the next three the background: 0x17 with colour 14
  // becomes 0x1E.
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | (colour & 0x0F));
}

void Console::textbackground(int colour) {
  // Only three bits of the colour count, so 12 gives the same background as 4.
  attr_ = static_cast<uint8_t>((attr_ & 0x0F) | ((colour & 7) << 4));
}

void Console::cputs(std::string_view text) {
  for (char c : text) write_byte(static_cast<uint8_t>(c));
  changed();
}

void Console::putch(int ch) {
  write_byte(static_cast<uint8_t>(ch));
  changed();
}

void Console::cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the formatting call needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    // One byte more than the text, for the terminator vsnprintf writes; the resize below cuts it
    // off again.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
    cputs(text);
  }
  va_end(again);
}

void Console::puttext(int left, int top, int right, int bottom, const uint8_t* image) {
  if (!on_screen(left, top, right, bottom)) return;
  // The image holds two bytes a cell, character then attribute, row by row: a 3 by 2 block takes
  // 12 bytes.
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x, image += 2) screen_.at(x, y) = Cell{image[0], image[1]};
  changed();
}

void Console::movetext(int left, int top, int right, int bottom, int dest_left, int dest_top) {
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  if (!on_screen(left, top, right, bottom) ||
      !on_screen(dest_left, dest_top, dest_left + w - 1, dest_top + h - 1))
    return;
  // Every cell moves by the same offset in reading order, so, as with memmove, copying
  // forwards is safe when the cells move back and copying backwards when they move on.
  const bool forwards = (dest_top - top) * kColumns + (dest_left - left) <= 0;
  // A block moved down one row has a positive offset, so k runs from w * h - 1 to 0 and its last
  // row is copied before the row above lands on it.
  for (int i = 0; i < w * h; ++i) {
    const int k = forwards ? i : w * h - 1 - i;
    const int dx = k % w;
    const int dy = k / w;
    screen_.at(dest_left + dx, dest_top + dy) = screen_.at(left + dx, top + dy);
  }
  changed();
}

int Console::getch() {
  int key = getkey();
  while (key == kUncodedCharacter) key = getkey();
  // An extended key takes two calls: 0 now, its scan code from the next.
  if (is_extended_key(key)) {
    pending_scan_ = scan_code_of(key);
    return 0;
  }
  return key;
}

int Console::getkey() {
  // -1 means nothing is pending. A pending code is handed out without presenting the frame or
  // reading the device.
  if (pending_scan_ >= 0) {
    const int scan = pending_scan_;
    pending_scan_ = -1;
    return scan;
  }
  device_.present(frame(), true);
  return device_.read_key();
}

void Console::delay(int ms) {
  device_.present(frame(), true);
  device_.pause(ms);
}

void Console::sleep(int seconds) {
  delay(seconds * 1000);
}

void Console::flush() {
  device_.present(frame(), true);
}

void Console::write_byte(uint8_t ch) {
  switch (ch) {
    case 7:
      device_.bell();
      return;
    case 8:
      if (cursor_x_ > 1) --cursor_x_;
      return;
    case 10:
      // A line feed keeps the column; only byte 13 returns to column 1.
      if (++cursor_y_ > height()) scroll_window();
      return;
    case 13:
      cursor_x_ = 1;
      return;
    default:
      break;
  }
  screen_.at(cursor_screen_x(), cursor_screen_y()) = Cell{ch, attr_};
  // The cursor wraps as soon as the last column is filled, so writing the window's bottom right
  // cell scrolls it at once.
  if (++cursor_x_ > width()) {
    cursor_x_ = 1;
    if (++cursor_y_ > height()) scroll_window();
  }
}

// Moves the window's rows up by one, blanks its bottom row and keeps the cursor on it.
void Console::scroll_window() {
  // Going from the top down, each row is read before it is overwritten.
  for (int y = window_.top; y < window_.bottom; ++y)
    for (int x = window_.left; x <= window_.right; ++x) screen_.at(x, y) = screen_.at(x, y + 1);
  for (int x = window_.left; x <= window_.right; ++x)
    screen_.at(x, window_.bottom) = Cell{' ', attr_};
  cursor_y_ = height();
}

void Console::changed() {
  device_.present(frame(), false);
}

// The standard formatter with "%s" would copy `buf` unchanged; writing it directly keeps
// any '%' in user text from ever being read as a format.
void write_in_colours(Console& con, std::string_view buf, int fore, int back) {
  con.textcolor(fore);
  con.textbackground(back);
  con.cputs(buf);
  // The standard colours are set afterwards, not those in force before the call.
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
}

}  // namespace quindora
