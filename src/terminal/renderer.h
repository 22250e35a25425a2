// Turns the screen in memory into the bytes an ANSI/xterm terminal needs to show it.
// Pure: it remembers what the terminal shows and, for each new frame, writes only the cells
// that changed, so it can be tested against a terminal emulator without any I/O.
#pragma once

#include <string>

#include "console/screen.h"
#include "terminal/colour_mode.h"

namespace quindora {

class Renderer {
 public:
  // `utf8`: glyphs outside ASCII go out as UTF-8; otherwise as ASCII stand-ins.
  // `colours`: how the PC's colours are sent.
  explicit Renderer(bool utf8 = true, ColourMode colours = ColourMode::kSixteen)
      : utf8_(utf8), colours_(colours) {}

  // The terminal was seen to advance one cell for each glyph outside ASCII (see
  // terminal/glyph_probe.h): runs of them go out without a cursor move after each one.
  void set_glyphs_one_cell(bool one_cell) { glyphs_one_cell_ = one_cell; }

  // The terminal was seen to draw them two cells wide: from the next frame on, the
  // glyphs outside ASCII go out as their ASCII stand-ins, one cell each, and that frame
  // paints every cell again.
  void use_ascii_stand_ins();

  // The terminal said it shows more colours than assumed: the next frame paints every cell
  // in `colours`.
  void set_colours(ColourMode colours);

  // Forgets what the terminal shows, so the next frame clears it and paints every cell.
  void invalidate() { known_ = false; }

  // `count` cells from (x, y) on may show something else now (another writer's glyphs):
  // the next frame paints them again.
  void forget(int x, int y, int count);

  // The terminal's size in cells. Cells beyond it are not drawn (a small terminal shows
  // the top-left part of the screen); the next frame repaints everything.
  void resize(int cols, int rows);

  // The bytes that change what the terminal shows into `frame`; `bell` adds a BEL.
  // An unchanged frame with the cursor where it was gives nothing at all.
  std::string render(const Frame& frame, bool bell = false);

  // The bytes that move the top `lines` rows of the terminal (100 at most) into its
  // scrollback, so that what was on it before the first frame stays there to scroll back
  // to: line feeds at the bottom row. A terminal puts no cleared lines in its scrollback.
  std::string scroll_into_history(int lines) const;

  // The bytes that hand the terminal back to the shell after the last frame: pen, modes and
  // cursor shape as the terminal started and the cursor at (cursor_x, cursor_y), where the prompt
  // will start; a new line when that is behind text on its row. Empty when nothing was ever
  // painted.
  std::string leave(int cursor_x, int cursor_y) const;

  // The same, for a signal that ends the program at any point, maybe in the middle of a
  // frame: it first cancels an escape sequence cut short, and puts the prompt on a fresh
  // row below the last painted one.
  std::string leave_abruptly() const;

  // False until a frame has painted every cell: at the start, and after invalidate().
  bool painted() const { return known_; }
  bool utf8() const { return utf8_; }
  ColourMode colours() const { return colours_; }
  int terminal_rows() const { return term_rows_; }
  int cursor_x() const { return cursor_x_; }
  int cursor_y() const { return cursor_y_; }
  int visible_columns() const;
  int visible_rows() const;

 private:
  std::string restore_pen(int cursor_x, int cursor_y) const;
  std::string leave_below_screen() const;

  Cell shown_form(Cell cell) const;
  void begin_paint(std::string& out);
  void move_to(std::string& out, int x, int y);
  bool write_through(std::string& out, int x, int y);
  void shift_row_if_shorter(std::string& out, const Screen& screen, int y);
  void set_pen(std::string& out, uint8_t attr);
  // Writes one glyph; true when the terminal's cursor is known to be right after it.
  bool put_glyph(std::string& out, uint8_t code) const;
  size_t glyph_size(uint8_t code) const;
  bool holds_anything(int x, int y) const;

  bool utf8_;
  ColourMode colours_;
  bool glyphs_one_cell_ = false;
  bool known_ = false;  // `shown_` is what the terminal shows
  int term_cols_ = kColumns;
  int term_rows_ = kRows;
  Screen shown_{};
  int cursor_x_ = 1;  // where the last frame left the console's cursor
  int cursor_y_ = 1;

  // While a frame is built: the terminal's pen, as the attribute it paints (the default
  // bit: the terminal's own colours), and cursor; 0 marks a column not known.
  uint8_t pen_ = kTerminalDefaultBit;
  int at_x_ = 0;
  int at_y_ = 0;
  bool painting_ = false;
};

}  // namespace quindora
