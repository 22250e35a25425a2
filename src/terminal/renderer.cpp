#include "terminal/renderer.h"

#include <algorithm>

#include "console/cp437.h"
#include "terminal/ascii_fallback.h"

namespace quindora {

namespace {

// Hides the cursor and turns autowrap off while cells are painted, so that writing the
// last column never moves the cursor to the next row and the bottom-right cell never
// scrolls the terminal.
constexpr std::string_view kBeginPaint = "\x1b[?25l\x1b[?7l";
constexpr std::string_view kEndPaint = "\x1b[?7h\x1b[?25h";
constexpr std::string_view kDefaultPen = "\x1b[0m";
// The PC's cursor is a blinking underline; 0 is the shape the terminal's user chose.
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";
constexpr std::string_view kDefaultCursor = "\x1b[0 q";
// CAN ends an escape sequence that a signal may have cut short.
constexpr std::string_view kCancel = "\x18";
constexpr int kMostHistoryLines = 100;
// A cell whose look on the terminal is not known: code 0 never stands in what is shown,
// so it differs from every cell a frame wants and is painted.
constexpr Cell kUnknownCell{0, 0};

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

bool is_ascii(uint8_t code) {
  return code >= 0x20 && code < 0x7F;
}

// A pen's colours as PC colour numbers, -1 for the terminal's own.
int fore_of(uint8_t pen) {
  return (pen & kTerminalDefaultBit) ? -1 : pen & 15;
}

int back_of(uint8_t pen) {
  return (pen & kTerminalDefaultBit) ? -1 : (pen >> 4) & 7;
}

// The bytes of a cursor move to column `x` of the same row.
size_t column_move_size(int x) {
  return x == 1 ? 1 : 3 + std::to_string(x).size();
}

}  // namespace

void Renderer::resize(int cols, int rows) {
  term_cols_ = std::max(cols, 1);
  term_rows_ = std::max(rows, 1);
  known_ = false;
}

void Renderer::use_ascii_stand_ins() {
  if (!utf8_) return;
  utf8_ = false;
  invalidate();
}

void Renderer::set_colours(ColourMode colours) {
  if (colours == colours_) return;
  colours_ = colours;
  invalidate();
}

void Renderer::forget(int x, int y, int count) {
  if (!known_ || y < 1 || y > visible_rows()) return;
  for (int i = std::max(x, 1); i < x + count && i <= visible_columns(); ++i)
    shown_.at(i, y) = kUnknownCell;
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
  pen_ = kTerminalDefaultBit;
  at_x_ = at_y_ = 0;
  if (!known_) {
    begin_paint(out);
    // The pen first, so that the clear paints in the terminal's own background.
    out += kDefaultPen;
    out += "\x1b[H\x1b[2J";
    out += kUnderlineCursor;
    shown_.cells.fill(shown_form(Cell{}));
    known_ = true;
    at_x_ = at_y_ = 1;
  }
  const int cols = visible_columns();
  const int rows = visible_rows();
  for (int y = 1; y <= rows; ++y) {
    shift_row_if_shorter(out, frame.screen, y);
    for (int x = 1; x <= cols; ++x) {
      const Cell want = shown_form(frame.screen.at(x, y));
      if (want == shown_.at(x, y)) continue;
      begin_paint(out);
      if ((at_x_ != x || at_y_ != y) && !write_through(out, x, y)) move_to(out, x, y);
      set_pen(out, want.attr);
      const bool known = put_glyph(out, want.ch);
      shown_.at(x, y) = want;
      // With autowrap off the row stays the same; the column is lost after a glyph the
      // terminal may have drawn two cells wide.
      at_x_ = (known && x < term_cols_) ? x + 1 : 0;
    }
  }
  const int cx = std::clamp(frame.cursor_x, 1, cols);
  const int cy = std::clamp(frame.cursor_y, 1, rows);
  if (painting_) {
    if (pen_ != kTerminalDefaultBit) out += kDefaultPen;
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

// A row whose picture moved one column sideways (the closing shake moves the whole
// screen) is shifted on the terminal by deleting or inserting a cell at its start, when
// that leaves fewer cells to paint. Only where every glyph is known to take one cell does
// the terminal's row match the screen's cell for cell.
void Renderer::shift_row_if_shorter(std::string& out, const Screen& screen, int y) {
  if (utf8_ && !glyphs_one_cell_) return;
  const int cols = visible_columns();
  int stay = 0, left = 0, right = 0;  // cells still to paint after each choice
  for (int x = 1; x <= cols; ++x) {
    const Cell want = shown_form(screen.at(x, y));
    stay += want != shown_.at(x, y);
    left += x == cols || want != shown_.at(x + 1, y);
    right += x == 1 || want != shown_.at(x - 1, y);
  }
  // A shift costs about as much as a few cells: a move and the shift itself.
  constexpr int kShiftCost = 4;
  if (std::min(left, right) + kShiftCost >= stay) return;
  begin_paint(out);
  if (at_x_ != 1 || at_y_ != y) move_to(out, 1, y);
  // The blank that comes in takes the pen's background on some terminals and not on
  // others: it is painted again in this frame, whatever it is to show.
  if (left <= right) {
    out += "\x1b[P";  // delete a character: the row moves left, a blank comes in at its end
    for (int x = 1; x < cols; ++x) shown_.at(x, y) = shown_.at(x + 1, y);
    shown_.at(cols, y) = kUnknownCell;
  } else {
    out += "\x1b[@";  // insert a blank: the row moves right, its last cell drops off
    for (int x = cols; x > 1; --x) shown_.at(x, y) = shown_.at(x - 1, y);
    shown_.at(1, y) = kUnknownCell;
  }
  // On a wider terminal the cells beyond the screen moved too: erased again, in the
  // terminal's own colours.
  if (term_cols_ > kColumns) {
    set_pen(out, kTerminalDefaultBit);
    out += "\x1b[";
    append_number(out, kColumns + 1);
    out += "G\x1b[K";
    at_x_ = 0;
  }
}

// Instead of a move to (x, y), the unchanged cells between the cursor and it are written
// again, when that is shorter and they need no other pen.
bool Renderer::write_through(std::string& out, int x, int y) {
  if (at_y_ != y || at_x_ == 0 || at_x_ > x) return false;
  size_t bytes = 0;
  for (int i = at_x_; i < x; ++i) {
    const Cell& c = shown_.at(i, y);
    if (c.attr != pen_ || (!glyphs_one_cell_ && utf8_ && !is_ascii(c.ch))) return false;
    bytes += glyph_size(c.ch);
  }
  if (bytes > column_move_size(x)) return false;
  for (int i = at_x_; i < x; ++i) put_glyph(out, shown_.at(i, y).ch);
  at_x_ = x;
  return true;
}

void Renderer::set_pen(std::string& out, uint8_t attr) {
  if (attr == pen_) return;
  const int fore = fore_of(attr);
  const int back = back_of(attr);
  const bool new_fore = fore != fore_of(pen_);
  const bool new_back = back != back_of(pen_);
  out += "\x1b[";
  if (new_fore) {
    if (fore < 0)
      out += "39";
    else
      append_colour_parameters(out, colours_, fore, true);
  }
  if (new_fore && new_back) out += ';';
  if (new_back) {
    if (back < 0)
      out += "49";
    else
      append_colour_parameters(out, colours_, back, false);
  }
  out += 'm';
  pen_ = attr;
}

bool Renderer::put_glyph(std::string& out, uint8_t code) const {
  if (!utf8_ || is_ascii(code)) {
    out += static_cast<char>(code);  // shown_form already made it ASCII
    return true;
  }
  append_utf8(out, cp437_to_unicode(code));
  return glyphs_one_cell_;
}

size_t Renderer::glyph_size(uint8_t code) const {
  if (!utf8_ || is_ascii(code)) return 1;
  const char32_t u = cp437_to_unicode(code);
  return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

std::string Renderer::scroll_into_history(int lines) const {
  std::string out;
  if (lines <= 0) return out;
  append_cup(out, 1, term_rows_);
  out.append(static_cast<size_t>(std::clamp(lines, 0, kMostHistoryLines)), '\n');
  return out;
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
  out += kDefaultCursor;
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
  if (!known_)
    return std::string(kCancel) + std::string(kDefaultPen) + std::string(kEndPaint) +
           std::string(kDefaultCursor);
  return std::string(kCancel) + leave_below_screen();
}

}  // namespace quindora
