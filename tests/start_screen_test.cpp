#include "screens/start_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "screens/dialog_window.h"
#include "support/image_screen.h"

namespace quindora {
namespace {

Cell image_cell(int x, int y) {
  return kStartScreenImage.at(x, y);
}

std::string image_row(int y, int from, int to) {
  std::string s;
  for (int x = from; x <= to; ++x) s.push_back(static_cast<char>(image_cell(x, y).ch));
  return s;
}

bool in_title(int x, int y) {
  return y <= 3 && x >= 20 && x <= 61;
}
bool in_text_block(int x, int y) {
  return y >= 13 && y <= 16 && x >= 35 && x <= 46;
}

TEST(StartImage, NoBlinkAndBlackBackgroundsOutsideTheFrame) {
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const Cell c = image_cell(x, y);
      EXPECT_EQ(c.attr & 0x80, 0) << x << "," << y;
      if (testing::in_panel_frame(x, y)) {
        EXPECT_EQ(c.ch, ' ') << "frame cell " << x << "," << y;
        EXPECT_EQ(c.attr >> 4, kBrown) << "frame cell " << x << "," << y;
      } else {
        EXPECT_EQ(c.attr >> 4, kBlack) << x << "," << y;
      }
    }
  }
}

TEST(StartImage, FrameAndPostColours) {
  for (int x = 18; x <= 63; ++x) {
    EXPECT_EQ(image_cell(x, 4).attr, 0x65) << x;
    EXPECT_EQ(image_cell(x, 5).attr, 0x65) << x;
  }
  for (int y = 6; y <= 20; ++y) {
    for (int dx = 0; dx < 3; ++dx) {
      EXPECT_EQ(image_cell(18 + dx, y).attr, 0x61) << "left post row " << y;
      const uint8_t right = (y == 6 || y == 7) ? 0x65 : (y == 20 ? 0x64 : 0x61);
      EXPECT_EQ(image_cell(61 + dx, y).attr, right) << "right post row " << y;
    }
  }
}

// The right half is the left one mirrored about the line between columns 40 and 41, apart
// from the title, the text block, the blank beside the title and the right post's ends.
TEST(StartImage, RightHalfMirrorsTheLeftButForItsExceptions) {
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 41; x <= kColumns; ++x) {
      const bool expected_exception = in_title(x, y) || in_text_block(x, y) ||
                                      (x == 62 && y <= 3) ||
                                      (x >= 61 && x <= 63 && (y == 6 || y == 7 || y == 20));
      if (!expected_exception) {
        EXPECT_EQ(image_cell(x, y), image_cell(81 - x, y)) << x << "," << y;
      }
    }
  }
  // The blank beside the title is the one exception that differs only in colour.
  for (int y = 1; y <= 3; ++y) {
    EXPECT_EQ(image_cell(19, y), (Cell{' ', 0x08})) << y;
    EXPECT_EQ(image_cell(62, y), (Cell{' ', 0x09})) << y;
  }
}

TEST(StartImage, TextBlock) {
  struct Line {
    int y;
    int from;
    std::string text;
  };
  const Line lines[] = {
      {13, 36, "Hit [ESC]"}, {14, 37, "to exit,"}, {15, 36, "Any other"}, {16, 37, "to go on."}};
  for (const Line& line : lines) {
    const int to = line.from + static_cast<int>(line.text.size()) - 1;
    EXPECT_EQ(image_row(line.y, line.from, to), line.text);
    for (int x = 35; x <= 46; ++x) {
      const Cell c = image_cell(x, line.y);
      if (x < line.from) {
        EXPECT_EQ(c, (Cell{' ', 0x06})) << x << "," << line.y;
      } else {
        EXPECT_EQ(c.attr, 0x05) << x << "," << line.y;
        if (x > to) {
          EXPECT_EQ(c.ch, ' ') << x << "," << line.y;
        }
      }
    }
    // The brown lines of ░ beside the block.
    EXPECT_EQ(image_cell(34, line.y), (Cell{0xB0, 0x06}));
    EXPECT_EQ(image_cell(47, line.y), (Cell{0xB0, 0x06}));
  }
}

// Ten capitals drawn in the double-line set only, light blue on black, each separated from
// the next by at least one blank column.
TEST(StartImage, TitleLettering) {
  const std::set<uint8_t> allowed = {' ',  0xC9, 0xBB, 0xC8, 0xBC, 0xCD,
                                     0xBA, 0xCB, 0xCA, 0xCC, 0xB9};
  int letters = 0;
  bool in_letter = false;
  for (int x = 20; x <= 61; ++x) {
    bool blank_column = true;
    for (int y = 1; y <= 3; ++y) {
      const Cell c = image_cell(x, y);
      EXPECT_TRUE(allowed.count(c.ch)) << "code " << int(c.ch) << " at " << x << "," << y;
      EXPECT_EQ(c.attr, 0x09) << x << "," << y;
      if (c.ch != ' ') blank_column = false;
    }
    if (!blank_column && !in_letter) ++letters;
    in_letter = !blank_column;
  }
  EXPECT_EQ(letters, 10);
}

// A few cells read off the table by hand: run ends, the wedge and the bands.
TEST(StartImage, CellsCheckedByHand) {
  struct Probe {
    int x, y;
    uint8_t ch, attr;
  };
  const Probe probes[] = {
      {1, 1, 0xB0, 0x01},   {18, 1, 0xB2, 0x08},  {80, 1, 0xB0, 0x01},  {63, 1, 0xB2, 0x08},
      {17, 5, 0xB1, 0x05},  {21, 6, 0xB0, 0x05},  {40, 6, 0xB1, 0x08},  {26, 9, 0xB1, 0x06},
      {55, 9, 0xB1, 0x06},  {1, 10, 0xB2, 0x01},  {2, 10, 0xB1, 0x01},  {33, 12, 0xB0, 0x05},
      {14, 20, 0xB2, 0x01}, {67, 20, 0xB2, 0x01}, {15, 21, 0xB2, 0x01}, {16, 21, 0xB0, 0x04},
      {40, 21, 0xB1, 0x03}, {27, 22, 0xB1, 0x03}, {28, 22, 0xB2, 0x03}, {3, 25, 0xB2, 0x01},
      {13, 25, 0xB1, 0x04}, {14, 25, 0xB2, 0x03}, {68, 25, 0xB1, 0x04}, {78, 25, 0xB2, 0x01},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(image_cell(p.x, p.y), (Cell{p.ch, p.attr})) << p.x << "," << p.y;
}

struct Painted : ::testing::Test {
  HeadlessDevice device;
  Console con{device};

  void expect_image_outside(const Rect& skip) const {
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kColumns; ++x) {
        if (!skip.contains(x, y)) {
          EXPECT_EQ(con.screen().at(x, y), image_cell(x, y)) << x << "," << y;
        }
      }
  }
};

// Whatever was on screen, in whatever window and colours, the paint shows the whole image,
// leaves the window as the whole screen with the cursor home and keeps the colours.
TEST_F(Painted, CoversEverythingAndResetsTheWindow) {
  con.textcolor(kWhite);
  con.textbackground(kRed);
  con.clrscr();
  con.cputs("left over from before");
  con.window(kDialogWindow);
  con.gotoxy(7, 9);
  con.cputs("a dialog line");
  const uint8_t attr = con.attribute();

  draw_start_screen(con);
  expect_image_outside(Rect{0, 0, -1, -1});
  EXPECT_EQ(con.current_window(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 1);
  EXPECT_EQ(con.attribute(), attr);

  const Screen first = con.screen();
  draw_start_screen(con);
  EXPECT_EQ(con.screen(), first);
}

TEST_F(Painted, ClearingTheDialogWindowLeavesTheSurroundings) {
  draw_start_screen(con);
  con.window(kDialogWindow);
  con.textcolor(kYellow);
  con.textbackground(kGreen);
  con.clrscr();
  expect_image_outside(kDialogWindow);
  for (int y = kDialogWindow.top; y <= kDialogWindow.bottom; ++y)
    for (int x = kDialogWindow.left; x <= kDialogWindow.right; ++x)
      EXPECT_EQ(con.screen().at(x, y), (Cell{' ', attr_of(kYellow, kGreen)})) << x << "," << y;
}

}  // namespace
}  // namespace quindora
