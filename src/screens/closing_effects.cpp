#include "screens/closing_effects.h"

#include "screens/dialog_window.h"
#include "screens/farewell.h"
#include "screens/rockfall.h"
#include "screens/start_screen.h"

namespace quindora {

namespace {

constexpr int kShakeCycles = 5;
constexpr int kPassesPerHalf = 2;

// The wipe leaves the screen in dark grey shades, one cell at a time.
constexpr Image<1, 1> kWipeCell = picture<1, 1>(U"░", ":");
constexpr int kWipeRowPauseMs = 10;
constexpr int kClosingPauseSeconds = 2;

// Each cell takes its right-hand neighbour, column by column from the left, so the picture
// moves one column left and column 80 keeps its content.
void left_pass(Console& con) {
  for (int x = 1; x <= kColumns - 1; ++x)
    for (int y = 1; y <= kRows; ++y) con.movetext(x + 1, y, x + 1, y, x, y);
}

// The mirror of left_pass: the picture moves one column right and column 1 stays.
void right_pass(Console& con) {
  for (int x = kColumns; x >= 2; --x)
    for (int y = 1; y <= kRows; ++y) con.movetext(x - 1, y, x - 1, y, x, y);
}

}  // namespace

void shake_screen(Console& con) {
  draw_start_screen(con);
  for (int times = 0; times < kShakeCycles; ++times) {
    for (int inc = 0; inc < kPassesPerHalf; ++inc) {
      left_pass(con);
      con.delay(kShakePassPauseMs);
    }
    for (int inc = 0; inc < kPassesPerHalf; ++inc) {
      right_pass(con);
      con.delay(kShakePassPauseMs);
    }
  }
  draw_start_screen(con);
  put_image(con, kDialogWindow.left, kDialogWindow.top, kRockfallImage);
}

void show_farewell(Console& con) {
  con.sleep(kClosingPauseSeconds);
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) put_image(con, x, y, kWipeCell);
    con.delay(kWipeRowPauseMs);  // shows the row just wiped
  }
  con.sleep(kClosingPauseSeconds);
  put_image(con, 1, 1, kFarewellImage);
  con.gotoxy(1, 24);
  con.flush();  // the farewell screen is the last picture: show it now, whoever exits next
}

}  // namespace quindora
