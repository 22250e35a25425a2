// The conio-style text console: a current window, attribute and cursor over the screen in
// memory, and the operations every screen of the program is drawn with.
//
// The members keep the names and the behaviour of the PC compilers' console library
// (clrscr, gotoxy, wherex, textcolor, cputs, cprintf, puttext, movetext, getch, delay, ...):
// the screens were drawn with those calls, and each one does here what it did there, down
// to the window-relative cursor, the wrap and scroll at the window's edge, and "\n" that
// moves down without going back to column 1. That is why they stand apart from the
// snake_case of the rest of the program: the names are a facade over the screen in memory,
// and reading a screen's code against the pictures is easier when the calls are the old ones.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/device.h"
#include "console/screen.h"

namespace quindora {

// A rectangle of the screen, corners included, in 1-based screen coordinates.
struct Rect {
  int left = 1;
  int top = 1;
  int right = kColumns;
  int bottom = kRows;
  constexpr int width() const { return right - left + 1; }
  constexpr int height() const { return bottom - top + 1; }
  constexpr bool contains(int x, int y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Console {
 public:
  explicit Console(Device& device);

  // Window, colours and cursor.
  void window(int left, int top, int right, int bottom);
  void window(const Rect& r) { window(r.left, r.top, r.right, r.bottom); }
  void clrscr();
  void gotoxy(int x, int y);
  int wherex() const { return cursor_x_; }
  int wherey() const { return cursor_y_; }
  void textcolor(int colour);
  void textbackground(int colour);

  // Output through the write rules.
  void cputs(std::string_view text);
  void putch(int ch);
  void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Cell copies at screen coordinates; cursor and attribute stay as they are.
  // `image` holds (character, attribute) byte pairs, row by row.
  void puttext(int left, int top, int right, int bottom, const uint8_t* image);
  void movetext(int left, int top, int right, int bottom, int dest_left, int dest_top);

  // Keys and time. getch passes over characters without a code (kUncodedCharacter);
  // getkey hands every key out whole (console/keys.h), the code of an extended key that
  // getch split included, which a following getkey hands out as a character code.
  int getch();
  int getkey();
  void delay(int ms);
  void sleep(int seconds);

  // Shows the screen now, as at exit.
  void flush();

  const Screen& screen() const { return screen_; }
  const Rect& current_window() const { return window_; }
  uint8_t attribute() const { return attr_; }
  int cursor_screen_x() const { return window_.left + cursor_x_ - 1; }
  int cursor_screen_y() const { return window_.top + cursor_y_ - 1; }

 private:
  void write_byte(uint8_t ch);
  void scroll_window();
  void changed();
  Frame frame() const { return Frame{screen_, cursor_screen_x(), cursor_screen_y()}; }
  int width() const { return window_.right - window_.left + 1; }
  int height() const { return window_.bottom - window_.top + 1; }

  Device& device_;
  Screen screen_{};
  Rect window_{};
  uint8_t attr_ = kStartAttr;
  int cursor_x_ = 1;  // window coordinates
  int cursor_y_ = 1;
  int pending_scan_ = -1;  // second code of an extended key, handed out by the next getch
};

// Standard colours of the program: yellow on green.
constexpr int kStandardFore = kYellow;
constexpr int kStandardBack = kGreen;

// Writes `buf` in the given colours, then sets the standard colours again.
void write_in_colours(Console& con, std::string_view buf, int fore, int back);

}  // namespace quindora
