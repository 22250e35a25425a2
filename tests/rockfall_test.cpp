#include "screens/rockfall.h"

#include <gtest/gtest.h>

#include <map>

#include "console/screen.h"

namespace quindora {
namespace {

Cell rock(int x, int y) {  // 1-based within the panel
  return kRockfallImage.at(x, y);
}

TEST(Rockfall, EveryCellIsALightShadeOnBlackWithoutBlink) {
  for (int y = 1; y <= RockfallImage::kHeight; ++y)
    for (int x = 1; x <= RockfallImage::kWidth; ++x) {
      const Cell c = rock(x, y);
      EXPECT_EQ(c.ch, 0xB0) << x << "," << y;
      EXPECT_EQ(c.attr & 0xF0, 0) << x << "," << y;  // black background, no blink bit
    }
}

TEST(Rockfall, ColourCountsOfTheRubble) {
  std::map<int, int> counts;
  for (int y = 1; y <= RockfallImage::kHeight; ++y)
    for (int x = 1; x <= RockfallImage::kWidth; ++x) ++counts[rock(x, y).attr & 0x0F];
  const std::map<int, int> expected = {{kBlue, 252}, {kRed, 130}, {kMagenta, 202}, {kDarkGrey, 16}};
  EXPECT_EQ(counts, expected);
}

// Cells read off the colour table by hand: all sixteen dark grey stones, and a few cells on
// either side of patch edges and at the corners, so that a shifted row or group shows.
TEST(Rockfall, HandCheckedCells) {
  struct Spot {
    int x, y, colour;
  };
  const Spot spots[] = {
      // the dark grey stones
      {4, 6, kDarkGrey},
      {1, 8, kDarkGrey},
      {2, 8, kDarkGrey},
      {19, 8, kDarkGrey},
      {32, 8, kDarkGrey},
      {40, 8, kDarkGrey},
      {11, 9, kDarkGrey},
      {12, 9, kDarkGrey},
      {20, 10, kDarkGrey},
      {21, 10, kDarkGrey},
      {27, 10, kDarkGrey},
      {34, 10, kDarkGrey},
      {25, 11, kDarkGrey},
      {40, 11, kDarkGrey},
      {13, 14, kDarkGrey},
      {14, 14, kDarkGrey},
      // corners and patch edges
      {1, 1, kBlue},
      {40, 1, kMagenta},
      {1, 15, kRed},
      {40, 15, kRed},
      {10, 1, kBlue},
      {11, 1, kMagenta},
      {29, 1, kMagenta},
      {30, 1, kBlue},
      {3, 2, kBlue},
      {10, 2, kMagenta},
      {13, 2, kRed},
      {18, 2, kRed},
      {19, 2, kMagenta},
      {20, 5, kRed},
      {21, 5, kRed},
      {25, 5, kRed},
      {26, 5, kMagenta},
      {38, 15, kRed},
      {37, 15, kBlue},
      {31, 12, kRed},
      {37, 12, kRed},
      {38, 12, kBlue},
  };
  for (const Spot& s : spots)
    EXPECT_EQ(rock(s.x, s.y).attr, attr_of(s.colour, kBlack)) << s.x << "," << s.y;
}

}  // namespace
}  // namespace quindora
