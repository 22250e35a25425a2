#include "console/renderer.h"

#include <algorithm>

#include "console/ascii_fallback.h"
#include "console/cp437.h"

namespace quindora {

namespace {

// Hides the cursor and turns autowrap off while cells are painted, so that writing the
// last column never moves the cursor to the next row and the bottom-right cell never
// scrolls the terminal.
constexpr std::string_view kBeginPaint = "\x1b[?25l\x1b[?7l";
constexpr std::string_view kEndPaint = "\x1b[?7h\x1b[?25h";
constexpr std::string_view kDefaultPen = "\x1b[0m";
// CAN ends an escape sequence that a signal may have cut short.
constexpr std::string_view kCancel = "\x18";

int ansi_order(int colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

void append_cup(std::string& out, int x, int y) {
  out += "\x1b[";
  append_number(out, y);
  out += ';';
  append_number(out, x);
  out += 'H';
}

bool blank(uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xFF;
}

}  // namespace

int ansi_foreground(int colour) {
  return ((colour & 8) ? 90 : 30) + ansi_order(colour & 7);
}

int ansi_background(int colour) {
  return 40 + ansi_order(colour & 7);
}

void Renderer::resize(int cols, int rows) {
  term_cols_ = std::max(cols, 1);
  term_rows_ = std::max(rows, 1);
  known_ = false;
}

int Renderer::visible_columns() const {
  return std::min(kColumns, term_cols_);
}

int Renderer::visible_rows() const {
  return std::min(kRows, term_rows_);
}

// Cells that look alike on the terminal compare equal: code 0 is a blank, an attribute
// with the default bit is the terminal's own colours whatever its low bits say, and in
// ASCII mode two codes with the same stand-in are the same.
Cell Renderer::shown_form(Cell cell) const {
  if (cell.ch == 0) cell.ch = ' ';
  if (!utf8_) cell.ch = static_cast<uint8_t>(ascii_stand_in(cell.ch));
  if (cell.attr & kTerminalDefaultBit) cell.attr = kTerminalDefaultBit;
  return cell;
}

std::string Renderer::render(const Frame& frame, bool bell) {
  std::string out;
  painting_ = false;
  pen_ = Pen{};
  at_x_ = at_y_ = 0;
  if (!known_) {
    begin_paint(out);
    // The pen first, so that the clear paints in the terminal's own background.
    out += kDefaultPen;
    out += "\x1b[H\x1b[2J";
    shown_.cells.fill(shown_form(Cell{}));
    known_ = true;
    at_x_ = at_y_ = 1;
  }
  const int cols = visible_columns();
  const int rows = visible_rows();
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= cols; ++x) {
      const Cell want = shown_form(frame.screen.at(x, y));
      if (want == shown_.at(x, y)) continue;
      begin_paint(out);
      if (at_x_ != x || at_y_ != y) move_to(out, x, y);
      set_pen(out, want.attr);
      const bool ascii = put_glyph(out, want.ch);
      shown_.at(x, y) = want;
      // After a glyph outside ASCII the column is not trusted: a terminal may have drawn
      // it two cells wide. With autowrap off the row stays the same.
      at_x_ = (ascii && x < term_cols_) ? x + 1 : 0;
    }
  }
  const int cx = std::clamp(frame.cursor_x, 1, cols);
  const int cy = std::clamp(frame.cursor_y, 1, rows);
  if (painting_) {
    if (!(pen_ == Pen{})) out += kDefaultPen;
    append_cup(out, cx, cy);
    out += kEndPaint;
  } else if (cx != cursor_x_ || cy != cursor_y_) {
    append_cup(out, cx, cy);
  }
  cursor_x_ = cx;
  cursor_y_ = cy;
  if (bell) out += '\a';
  return out;
}

void Renderer::begin_paint(std::string& out) {
  if (painting_) return;
  painting_ = true;
  out += kBeginPaint;
}

void Renderer::move_to(std::string& out, int x, int y) {
  if (at_y_ != y) {
    append_cup(out, x, y);
  } else if (x == 1) {
    out += '\r';
  } else {
    out += "\x1b[";
    append_number(out, x);
    out += 'G';
  }
  at_x_ = x;
  at_y_ = y;
}

void Renderer::set_pen(std::string& out, uint8_t attr) {
  Pen want;
  if (!(attr & kTerminalDefaultBit)) {
    want.fore = ansi_foreground(attr & 15);
    want.back = ansi_background((attr >> 4) & 7);
  }
  if (want == pen_) return;
  out += "\x1b[";
  if (want.fore != pen_.fore) append_number(out, want.fore);
  if (want.fore != pen_.fore && want.back != pen_.back) out += ';';
  if (want.back != pen_.back) append_number(out, want.back);
  out += 'm';
  pen_ = want;
}

bool Renderer::put_glyph(std::string& out, uint8_t code) const {
  if (!utf8_ || (code >= 0x20 && code < 0x7F)) {
    out += static_cast<char>(code);  // shown_form already made it ASCII
    return true;
  }
  append_utf8(out, cp437_to_unicode(code));
  return false;
}

// A cell the shell's prompt must not be written over: a character, or a background that
// differs from the terminal's own.
bool Renderer::holds_anything(int x, int y) const {
  const Cell& c = shown_.at(x, y);
  return !blank(c.ch) || !(c.attr & kTerminalDefaultBit);
}

std::string Renderer::restore_pen(int cursor_x, int cursor_y) const {
  std::string out(kDefaultPen);
  out += kEndPaint;
  append_cup(out, std::clamp(cursor_x, 1, visible_columns()),
             std::clamp(cursor_y, 1, visible_rows()));
  return out;
}

// The program chose where its last screen leaves the cursor (the farewell screen puts it at
// the start of row 24), so the prompt starts there; only behind text on a row does it get a
// row of its own.
std::string Renderer::leave(int cursor_x, int cursor_y) const {
  if (!known_) return {};
  std::string out = restore_pen(cursor_x, cursor_y);
  if (std::clamp(cursor_x, 1, visible_columns()) > 1) out += "\r\n";
  return out;
}

// Cut short at any point, the screen's cursor means nothing: the prompt (and the message
// that says why) goes on a fresh row below the last painted one, so no painted cell is lost.
std::string Renderer::leave_below_screen() const {
  const int cols = visible_columns();
  const int rows = visible_rows();
  const int cx = std::clamp(cursor_x_, 1, cols);
  const int cy = std::clamp(cursor_y_, 1, rows);
  std::string out = restore_pen(cx, cy);
  int last = 0;
  for (int y = cy; y <= rows; ++y)
    for (int x = (y == cy ? cx : 1); x <= cols; ++x)
      if (holds_anything(x, y)) last = y;
  if (last > 0) {
    if (last != cy) append_cup(out, 1, last);
    out += "\r\n";
  } else if (cx > 1) {
    out += "\r\n";
  }
  return out;
}

std::string Renderer::leave_abruptly() const {
  if (!known_) return std::string(kCancel) + std::string(kDefaultPen) + std::string(kEndPaint);
  return std::string(kCancel) + leave_below_screen();
}

}  // namespace quindora
