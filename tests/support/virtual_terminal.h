// A terminal emulator in memory (libvterm) for tests: feed it the bytes a program writes
// and read back what a user would see, cell by cell, with colours and the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

struct VTerm;
struct VTermScreen;

namespace quindora::testing {

// Colours as the emulator shows them: the palette index 0-255 (0-15 the ANSI colours),
// kRgbColour plus 0xRRGGBB for a 24-bit colour, or kDefaultColour for the terminal's own
// foreground or background.
constexpr int kDefaultColour = -1;
constexpr int kRgbColour = 1000;

// The ANSI palette index that shows each PC colour number (PC 1 is blue, ANSI 1 is red).
constexpr std::array<int, 16> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

struct TermCell {
  char32_t ch = ' ';  // the character shown; a blank for an empty cell
  int fore = kDefaultColour;
  int back = kDefaultColour;
  int width = 1;
  bool bold = false;
  bool blink = false;
};

// Cursor shapes as the emulator reports them.
constexpr int kBlockCursor = 1;
constexpr int kUnderlineCursor = 2;

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int cols = 80, int rows = 25);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int cols, int rows);
  // Growing taller takes lines back from the scrollback onto the top of the screen, as
  // xterm does, where otherwise the new rows come blank at the bottom.
  void set_pulls_back_on_grow(bool pulls) { pulls_back_ = pulls; }

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // 1-based, column first, like the console.
  TermCell cell(int x, int y) const;
  // Row `y` as UTF-8, trailing blanks trimmed.
  std::string row_text(int y) const;
  // The whole screen, one row a line (trimmed), for failure messages.
  std::string dump() const;
  // True when `text` stands somewhere on the screen, within one row.
  bool shows(std::string_view text) const;

  int cursor_x() const;
  int cursor_y() const;
  bool cursor_visible() const { return cursor_visible_; }
  // Rows pushed off the top: the terminal scrolled.
  int scrolled_rows() const { return scrolled_; }
  // Those rows' text (trimmed), oldest first: the terminal's scrollback.
  const std::vector<std::string>& history() const { return history_; }
  // The cursor's shape (kBlockCursor, kUnderlineCursor, 3 for a bar) and whether it blinks.
  int cursor_shape() const { return cursor_shape_; }
  bool cursor_blinks() const { return cursor_blink_; }
  // What the terminal sent back since the last call: its answers to reports asked for.
  std::string take_answers();
  int bells() const { return bells_; }

 private:
  friend struct VirtualTerminalCallbacks;

  VTerm* vt_;
  std::string held_;  // the start of a UTF-8 character whose rest has not come yet
  VTermScreen* screen_;
  int cols_;
  int rows_;
  int scrolled_ = 0;
  std::vector<std::string> history_;
  bool pulls_back_ = false;
  int bells_ = 0;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool cursor_blink_ = true;
  std::string answers_;
};

// The cell a terminal shows for a cell of the console's screen, glyphs as UTF-8.
TermCell shown_cell(const Cell& cell);

// True when the terminal's columns 1 to `cols` of rows 1 to `rows` show the screen's
// cells, character and colours, the screen's row y + `rows_up` on the terminal's row y (a
// terminal that scrolled by that many rows).
bool terminal_shows(const VirtualTerminal& term, const Screen& screen, int cols = kColumns,
                    int rows = kRows, int rows_up = 0);

}  // namespace quindora::testing
