#include "console/field_editor.h"

#include <cstring>
#include <string>

#include "console/keys.h"

namespace quindora {

namespace {

// The dialog window's width. Stepping back from column 1 lands on this column of the row
// above whatever window is current.
constexpr int kFieldRowWidth = 40;

// The next key, an extended one whole, as getch's 0 and scan code would make it.
int read_key(Console& con) {
  return con.getkey();
}

// The console's bell, as a typed character 7 sounds it: the cursor stays.
void ring_bell(Console& con) {
  con.putch(7);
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
        break;
      case key::kLeft:
        if (position > 0) {
          --position;
          reposition(con);
        }
        break;
      case key::kRight:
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
      case key::kDelete:
        if (position < hi) {
          close_gap(buf, position, limit);
          --hi;
          redraw(con, buf, hx, hy, masked ? 1 : 0);
        }
        break;
      case kEnter:
        buf[hi] = 0;
        break;
      case kUncodedCharacter:
        ring_bell(con);  // the buffer holds PC codes only: nothing is stored
        break;
      default:
        if (is_extended_key(keypress)) break;  // the editor knows no other extended key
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
