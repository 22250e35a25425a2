#include "console/field_editor.h"

#include <cstring>
#include <string>

namespace quindora {

namespace {

// The extended keys the editor knows, in the same int as the character keys.
constexpr int kLeft = 256;
constexpr int kRight = 257;
constexpr int kDelete = 258;
constexpr int kOtherExtended = 0;

constexpr int kBackspace = 8;
constexpr int kEnter = 13;

// The dialog window's width. Stepping back from column 1 lands on this column of the row
// above whatever window is current.
constexpr int kFieldRowWidth = 40;

int read_key(Console& con) {
  const int key = con.getch();
  if (key != 0) return key;
  switch (con.getch()) {
    case 75:
      return kLeft;
    case 77:
      return kRight;
    case 83:
      return kDelete;
    default:
      return kOtherExtended;
  }
}

void echo(Console& con, char ch, bool masked) {
  con.putch(masked ? '*' : static_cast<uint8_t>(ch));
}

// Takes out the character at `p`: everything behind it moves one place to the front, the
// last step pulling the overflow slot into index limit - 1. The slot keeps its byte.
void close_gap(char* buf, int p, int limit) {
  for (int temp = p; temp < limit; ++temp) buf[temp] = buf[temp + 1];
}

}  // namespace

int edit_field(Console& con, char* buf, int limit, bool masked, const FieldObserver& observe) {
  if (limit < 0) limit = 0;
  int keypress = 0;
  int position = 0;
  int hi = 0;
  for (int temp = 0; temp < limit; ++temp) buf[temp] = 0;
  con.textcolor(kWhite);
  con.textbackground(kBlue);
  const int hx = con.wherex();
  const int hy = con.wherey();

  while (keypress != kEnter && keypress != kEscape) {
    keypress = read_key(con);
    switch (keypress) {
      case kEscape:
      case kOtherExtended:
        break;
      case kLeft:
        if (position > 0) {
          --position;
          reposition(con);
        }
        break;
      case kRight:
        if (position < hi) {
          echo(con, buf[position], masked);
          ++position;
        }
        break;
      case kBackspace:
        if (position > 0) {
          --position;
          reposition(con);
          close_gap(buf, position, limit);
          --hi;
          redraw(con, buf, hx, hy, masked ? 1 : 0);
        }
        break;
      case kDelete:
        if (position < hi) {
          close_gap(buf, position, limit);
          --hi;
          redraw(con, buf, hx, hy, masked ? 1 : 0);
        }
        break;
      case kEnter:
        buf[hi] = 0;
        break;
      default:
        // No insert mode: the character replaces the one under the cursor. At the limit
        // it lands in the overflow slot and the index stays.
        buf[position] = static_cast<char>(keypress);
        echo(con, buf[position], masked);
        if (position < limit) ++position;
        if (position > hi) hi = position;
        break;
    }
    if (observe) observe(FieldProgress{position, hi, keypress});
  }

  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  return keypress == kEscape ? kFieldEscaped : kFieldEntered;
}

void reposition(Console& con) {
  const int x = con.wherex();
  const int y = con.wherey();
  if (x == 1) {
    con.gotoxy(kFieldRowWidth, y - 1);
  } else {
    con.gotoxy(x - 1, y);
  }
}

void redraw(Console& con, const char* buf, int hx, int hy, int mask) {
  const int x = con.wherex();
  const int y = con.wherey();
  con.gotoxy(hx, hy);
  if (mask != 0) {
    con.cputs(std::string(std::strlen(buf), '*'));
  } else {
    con.cputs(buf);
  }
  // One blank on green covers the cell of the character taken out.
  con.textbackground(kGreen);
  con.cputs(" ");
  con.textbackground(kBlue);
  con.gotoxy(x, y);
}

}  // namespace quindora
