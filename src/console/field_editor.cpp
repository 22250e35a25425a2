#include "console/field_editor.h"

#include <cstring>
#include <string>

#include "console/keys.h"

namespace quindora {

namespace {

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
  for (int i = p; i < limit; ++i) buf[i] = buf[i + 1];
}

}  // namespace

FieldEnd edit_field(Console& con, char* buf, int limit, bool masked, int row_width,
                    const FieldObserver& observe) {
  if (limit < 0) limit = 0;
  int keypress = 0;
  int position = 0;
  int length = 0;
  for (int i = 0; i < limit; ++i) buf[i] = 0;
  con.textcolor(kWhite);
  con.textbackground(kBlue);
  const int field_x = con.wherex();
  const int field_y = con.wherey();

  while (keypress != kEnter && keypress != kEscape) {
    keypress = read_key(con);
    switch (keypress) {
      case kEscape:
        break;
      case key::kLeft:
        if (position > 0) {
          --position;
          step_cursor_back(con, row_width);
        }
        break;
      case key::kRight:
        if (position < length) {
          echo(con, buf[position], masked);
          ++position;
        }
        break;
      case kBackspace:
        if (position > 0) {
          --position;
          step_cursor_back(con, row_width);
          close_gap(buf, position, limit);
          --length;
          redraw_field(con, buf, field_x, field_y, masked);
        }
        break;
      case key::kDelete:
        if (position < length) {
          close_gap(buf, position, limit);
          --length;
          redraw_field(con, buf, field_x, field_y, masked);
        }
        break;
      case kEnter:
        buf[length] = 0;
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
        if (position > length) length = position;
        break;
    }
    if (observe) observe(FieldProgress{position, length, keypress});
  }

  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  return keypress == kEscape ? FieldEnd::kEscaped : FieldEnd::kEntered;
}

void step_cursor_back(Console& con, int row_width) {
  const int x = con.wherex();
  const int y = con.wherey();
  if (x == 1) {
    con.gotoxy(row_width, y - 1);
  } else {
    con.gotoxy(x - 1, y);
  }
}

void redraw_field(Console& con, const char* buf, int field_x, int field_y, bool masked) {
  const int x = con.wherex();
  const int y = con.wherey();
  con.gotoxy(field_x, field_y);
  if (masked) {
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
