#include "screens/closing_effects.h"

#include <array>
#include <cstdint>

#include "screens/farewell.h"
#include "screens/rockfall.h"
#include "screens/start_screen.h"

namespace quindora {

namespace {

constexpr int kShakeCycles = 5;
constexpr int kPassesPerHalf = 2;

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

// Both effects paint from copies of their images taken at every call.
void shake_it(Console& con) {
  const std::array<uint8_t, ROCKFALL.size()> rockfall = ROCKFALL;
  newscreen(con);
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
  newscreen(con);
  con.puttext(kRockfallLeft, kRockfallTop, kRockfallRight, kRockfallBottom, rockfall.data());
}

void bye_bye(Console& con) {
  const std::array<uint8_t, 3> temp = {0xB0, 0x08, 0};  // the wipe cell: dark grey shade
  const std::array<uint8_t, BYE_BYE.size()> farewell = BYE_BYE;
  con.sleep(2);
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) con.puttext(x, y, x, y, temp.data());
    con.delay(10);  // shows the row just wiped
  }
  con.sleep(2);
  con.puttext(1, 1, kColumns, kRows, farewell.data());
  con.gotoxy(1, 24);
  con.flush();  // the farewell screen is the last picture: show it now, whoever exits next
}

}  // namespace quindora
