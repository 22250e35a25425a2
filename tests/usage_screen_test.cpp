/*
 * Checks the usage screen from two sides: the stored picture kUsageImage cell by cell, and what
 * show_usage leaves on a Console over a HeadlessDevice. The picture is treated as a mirror image,
 * left to right and top to bottom, with the text bands of kBands and one odd cell left out of the
 * comparison. Other tests pin that cell, the bands, the order of the shades and chosen frame
 * cells. The last test joins both sides: the painted rows must equal the picture even when the
 * console starts with another window and other colours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "screens/dialog_window.h"
#include "screens/usage.h"

namespace quindora {
namespace {

struct Glyph {
  uint8_t ch;
  uint8_t attr;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

Glyph cell(int x, int y) {
  const Cell c = kUsageImage.at(x, y);
  return {c.ch, c.attr};
}

// A text band as the screen shows it: the row, the first column, the cells' text (its
// blanks included) and their colours.
struct Band {
  int row, from;
  std::string_view shown;
  int fore, back;
  // Inclusive last column: the 45 characters of the row 6 band start at 19 and end at 19 + 45 - 1
  // = 63, which centres it on column 41.
  int to() const { return from + static_cast<int>(shown.size()) - 1; }
  uint8_t attr() const { return attr_of(fore, back); }
};

constexpr Band kBands[] = {
    {6, 19, " Quindorall Usage With Command Line Aguments ", kWhite, kRed},
    {8, 18, " => To encrypt a file with Quindorall:         ", kBlue, kCyan},
    {9, 18, " quindora/e  sourcefile  destination  password ", kRed, kLightGrey},
    {11, 18, " => To unencrypt an encrypted Quindorall file: ", kBlue, kCyan},
    {12, 18, " quindora/u  sourcefile  destination  password ", kRed, kLightGrey},
    {14, 19, " Omit arguments to use interactive interface ", kYellow, kRed},
};

bool in_band(int x, int y) {
  return std::any_of(std::begin(kBands), std::end(kBands),
                     [&](const Band& b) { return b.row == y && x >= b.from && x <= b.to(); });
}

bool is_exception(int x, int y) {
  return x == 17 && y == 13;
}

// The frame pieces that turn into each other in a mirror image.
uint8_t mirrored(uint8_t ch, const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
  // Each pair is searched both ways, so a table lists it once. A glyph in no pair, such as 0xCD or
  // a blank, is its own mirror image.
  for (auto [a, b] : pairs) {
    if (ch == a) return b;
    if (ch == b) return a;
  }
  return ch;
}
// 0xD1 and 0xCF are left out because they look the same from left and right; in kUpDown the same
// holds for 0xB5 and 0xC6.
const std::vector<std::pair<uint8_t, uint8_t>> kLeftRight = {
    {0xD5, 0xB8}, {0xD4, 0xBE}, {0xB5, 0xC6}};  // ╒╕ ╘╛ ╡╞
const std::vector<std::pair<uint8_t, uint8_t>> kUpDown = {
    {0xD5, 0xD4}, {0xB8, 0xBE}, {0xD1, 0xCF}};  // ╒╘ ╕╛ ╤╧

TEST(UsageImage, NoBlinkAnywhere) {
  // Bit 7 of a text attribute is the blink bit.
  for (int y = 1; y <= kUsageRows; ++y)
    for (int x = 1; x <= kColumns; ++x) EXPECT_EQ(cell(x, y).attr & 0x80, 0) << x << "," << y;
}

TEST(UsageImage, RightHalfMirrorsTheLeftHalf) {
  for (int y = 1; y <= kUsageRows; ++y)
    for (int x = 42; x <= kColumns; ++x) {
      // The axis is column 41, so 42 pairs with 40 and 80 with 2. A pair is skipped if either cell
      // is text or the odd blank: at row 13, column 65 is skipped for its partner 17.
      if (in_band(x, y) || in_band(82 - x, y) || is_exception(x, y) || is_exception(82 - x, y))
        continue;
      const Glyph left = cell(82 - x, y);
      EXPECT_EQ(cell(x, y), (Glyph{mirrored(left.ch, kLeftRight), left.attr}))
          << "column " << x << ", row " << y;
    }
}

TEST(UsageImage, LowerHalfMirrorsTheUpperHalf) {
  for (int y = 11; y <= kUsageRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      // The axis is row 10, so row 11 pairs with 9. The upper partner needs no exception check,
      // since the odd cell lies in row 13.
      if (in_band(x, y) || in_band(x, 20 - y) || is_exception(x, y)) continue;
      const Glyph upper = cell(x, 20 - y);
      EXPECT_EQ(cell(x, y), (Glyph{mirrored(upper.ch, kUpDown), upper.attr}))
          << "column " << x << ", row " << y;
    }
}

TEST(UsageImage, OneBlankBreaksTheSymmetry) {
  // 0x6E and 0x64 share the brown background and differ in the foreground alone, which a blank
  // does not show.
  EXPECT_EQ(cell(17, 13), (Glyph{' ', 0x6E}));
  EXPECT_EQ(cell(17, 7), (Glyph{' ', 0x64})) << "its mirror cell keeps red on brown";
  EXPECT_EQ(cell(65, 13), (Glyph{' ', 0x64})) << "and so does the cell across";
}

TEST(UsageImage, TextBandsStandOverThePlate) {
  HeadlessDevice device;
  Console con{device};
  show_usage(con);
  for (const Band& b : kBands) {
    EXPECT_EQ(row_bytes(con.screen(), b.row, b.from, b.to()), b.shown) << "row " << b.row;
    for (int x = b.from; x <= b.to(); ++x)
      EXPECT_EQ(con.screen().at(x, b.row).attr, b.attr()) << "row " << b.row << ", column " << x;
    // The cells just beside a band belong to the frame, not to the band.
    EXPECT_NE(con.screen().at(b.from - 1, b.row).attr, b.attr()) << "row " << b.row;
    EXPECT_NE(con.screen().at(b.to() + 1, b.row).attr, b.attr()) << "row " << b.row;
  }
}

// From the edge inwards the shades go ▓ ▒ ░ in light blue on blue, ░ ▒ ▓ in black on blue,
// ░ in blue on black, ░ ▒ ▓ in brown on black, then the plate; no row goes back outwards.
TEST(UsageImage, ShadedBandsRunInwardsInOrder) {
  const std::vector<Glyph> order = {{0xB2, 0x19}, {0xB1, 0x19}, {0xB0, 0x19}, {0xB0, 0x10},
                                    {0xB1, 0x10}, {0xB2, 0x10}, {0xB0, 0x01}, {0xB0, 0x06},
                                    {0xB1, 0x06}, {0xB2, 0x06}};
  for (int y = 1; y <= kUsageRows; ++y) {
    size_t at = 0;
    // Column 41 is the axis; the mirror test covers the right half.
    for (int x = 1; x <= 41; ++x) {
      const Glyph g = cell(x, y);
      size_t found = order.size();
      // The search starts at the current shade, so a shade may repeat or be skipped but an earlier
      // one is not found. Such a step back falls into the branch below and fails there, as no
      // shade has a brown background.
      for (size_t i = at; i < order.size(); ++i)
        if (order[i] == g) found = i;
      if (found == order.size()) {
        // Past the shades: the plate's blank, frame or ladder, all on brown.
        EXPECT_EQ(g.attr >> 4, kBrown) << "column " << x << ", row " << y;
        break;
      }
      at = found;
    }
  }
  EXPECT_EQ(cell(1, 1), (Glyph{0xB2, 0x19})) << "the outer edge at the corner";
  EXPECT_EQ(cell(41, 1), (Glyph{0xB0, 0x01})) << "the top edge reaches the blue-on-black band";
}

TEST(UsageImage, PlateFramesAndLadders) {
  const std::vector<std::pair<std::pair<int, int>, Glyph>> cells = {
      {{18, 5}, {0xD5, 0x64}},  {{64, 5}, {0xB8, 0x64}},  {{18, 15}, {0xD4, 0x64}},
      {{64, 15}, {0xBE, 0x64}}, {{16, 6}, {0xD1, 0x64}},  {{16, 14}, {0xCF, 0x64}},
      {{16, 10}, {0xC6, 0x64}}, {{66, 10}, {0xB5, 0x64}}, {{41, 10}, {0xCD, 0x64}},
      {{11, 10}, {0x0F, 0x63}}, {{71, 9}, {0x0F, 0x63}},  {{9, 10}, {' ', 0x67}},
  };
  for (const auto& [at, glyph] : cells)
    EXPECT_EQ(cell(at.first, at.second), glyph) << "column " << at.first << ", row " << at.second;
  for (int y = 1; y <= kUsageRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const Glyph g = cell(x, y);
      // Beyond the sampled cells, these glyphs must keep their one colour wherever they occur in
      // the picture.
      if (g.ch == 0x0F) {
        EXPECT_EQ(g.attr, 0x63) << x << "," << y;
      }
      for (uint8_t frame : {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE, 0xB5, 0xC6, 0xD1, 0xCF}) {
        if (g.ch == frame) {
          EXPECT_EQ(g.attr, 0x64) << x << "," << y;
        }
      }
    }
}

// The console is built on the device, so device must stay declared first.
struct ShowUsage : ::testing::Test {
  HeadlessDevice device;
  Console con{device};
};

TEST_F(ShowUsage, PaintsTheImageClearsTheRestAndWritesTheBanner) {
  // Start from a narrowed window in other colours, as after an error panel in a dialog.
  con.textcolor(kYellow);
  con.textbackground(kGreen);
  con.cputs("left over");
  con.window(kDialogWindow);
  show_usage(con);

  // The colours set before the call are expected twice: in the blanks below the picture and as the
  // attribute in force afterwards.
  const uint8_t green = attr_of(kYellow, kGreen);
  for (int y = 1; y <= kUsageRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const Glyph g = cell(x, y);
      // ASSERT stops at the first wrong cell instead of reporting a whole shifted picture.
      ASSERT_EQ(con.screen().at(x, y), (Cell{g.ch, g.attr})) << x << "," << y;
    }
  const int banner = static_cast<int>(kUsageBanner.size());
  // The checks below rely on this: a longer banner would wrap, and the cursor would not stand at
  // banner + 1 in row 20.
  ASSERT_LT(banner, kColumns) << "one line, no wrap";
  EXPECT_EQ(row_bytes(con.screen(), 20, 1, banner), kUsageBanner);
  for (int y = 20; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const bool in_banner = y == 20 && x <= banner;
      if (in_banner) {
        EXPECT_EQ(con.screen().at(x, y).attr, attr_of(kBlue, kBlack)) << x;
      } else {
        EXPECT_EQ(con.screen().at(x, y), (Cell{' ', green})) << x << "," << y;
      }
    }
  EXPECT_EQ(con.current_window(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(con.wherex(), banner + 1) << "cursor right behind the banner";
  EXPECT_EQ(con.wherey(), 20);
  EXPECT_EQ(con.attribute(), green) << "write_in_colours restores the standard colours";
}

}  // namespace
}  // namespace quindora
