#include "screens/farewell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace quindora {
namespace {

constexpr uint8_t kLightShade = 0xB0;

Cell at(int x, int y) {
  const auto i = static_cast<size_t>((y - 1) * kColumns + (x - 1)) * 2;
  return Cell{BYE_BYE[i], BYE_BYE[i + 1]};
}

std::string text_at(int from, int to, int y) {
  std::string s;
  for (int x = from; x <= to; ++x) s.push_back(static_cast<char>(at(x, y).ch));
  return s;
}

// The streaks of blanks that lead from the corners towards the frame.
struct Streak {
  int row, left_from, left_to, right_from, right_to;
  uint8_t attr;
};
constexpr Streak kStreaks[] = {
    {1, 7, 9, 71, 73, 0x0F},    {2, 10, 12, 68, 70, 0x0F},  {3, 13, 15, 66, 67, 0x0F},
    {4, 16, 17, 64, 65, 0x0F},  {21, 19, 21, 60, 62, 0x01}, {22, 16, 18, 63, 65, 0x01},
    {23, 13, 15, 66, 68, 0x01}, {24, 10, 12, 69, 71, 0x01}, {25, 7, 9, 72, 74, 0x01},
};

const Streak* streak_at(int x, int y) {
  const auto* hit = std::find_if(std::begin(kStreaks), std::end(kStreaks), [&](const Streak& s) {
    return s.row == y &&
           ((x >= s.left_from && x <= s.left_to) || (x >= s.right_from && x <= s.right_to));
  });
  return hit == std::end(kStreaks) ? nullptr : hit;
}

bool in_frame(int x, int y) {
  const bool top_bar = (y == 4 || y == 5) && x >= 18 && x <= 63;
  const bool posts = y >= 6 && y <= 20 && ((x >= 18 && x <= 20) || (x >= 61 && x <= 63));
  return top_bar || posts;
}

bool in_panel(int x, int y) {
  return y >= 6 && y <= 20 && x >= 21 && x <= 60;
}

TEST(Farewell, WholeScreenWithAZeroByteBehind) {
  EXPECT_EQ(BYE_BYE.size(), 4001u);
  EXPECT_EQ(BYE_BYE.back(), 0);
}

TEST(Farewell, BlackBackgroundsAndNoBlinkAnywhere) {
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) EXPECT_EQ(at(x, y).attr & 0xF0, 0) << x << "," << y;
}

// Outside the panel every cell is a streak, the frame or the field.
TEST(Farewell, FieldStreaksAndFrame) {
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      if (in_panel(x, y)) continue;
      const Cell c = at(x, y);
      if (const Streak* s = streak_at(x, y)) {
        EXPECT_EQ(c, (Cell{' ', s->attr})) << "streak " << x << "," << y;
      } else if (in_frame(x, y)) {
        EXPECT_EQ(c, (Cell{kLightShade, 0x08})) << "frame " << x << "," << y;
      } else {
        EXPECT_EQ(c, (Cell{kLightShade, 0x01})) << "field " << x << "," << y;
      }
    }
}

TEST(Farewell, NoBottomBarRow21IsField) {
  for (int x = 22; x <= 59; ++x) EXPECT_EQ(at(x, 21), (Cell{kLightShade, 0x01})) << x;
}

// The panel's rows without texts or logo: blanks on black.
TEST(Farewell, EmptyPanelRowsAreBlanks) {
  for (int y : {6, 7, 16, 20})
    for (int x = 21; x <= 60; ++x) {
      const uint8_t attr = (y == 7 && (x == 55 || x == 56)) ? 0x07 : 0x08;
      EXPECT_EQ(at(x, y), (Cell{' ', attr})) << x << "," << y;
    }
  // Beside the logo and the texts.
  struct Span {
    int from_row, to_row, from, to;
  };
  for (const Span& used :
       {Span{8, 15, 28, 52}, Span{17, 17, 26, 54}, Span{18, 18, 26, 51}, Span{19, 19, 25, 55}})
    for (int y = used.from_row; y <= used.to_row; ++y)
      for (int x = 21; x <= 60; ++x)
        if (x < used.from || x > used.to) {
          EXPECT_EQ(at(x, y), (Cell{' ', 0x08})) << x << "," << y;
        }
}

TEST(Farewell, ReminderInGreen) {
  EXPECT_EQ(text_at(25, 55, 19), "Did you remember your password?");
  for (int x = 25; x <= 55; ++x) EXPECT_EQ(at(x, 19).attr, 0x02) << x;
}

// Each verse line fills its span exactly: printable text in dark grey, with no blank at
// either end, so it is exactly as long as the span.
TEST(Farewell, VerseLinesInDarkGrey) {
  struct Line {
    int row, from, to;
  };
  for (const Line& l : {Line{17, 26, 54}, Line{18, 26, 51}}) {
    const std::string verse = text_at(l.from, l.to, l.row);
    EXPECT_EQ(static_cast<int>(verse.size()), l.to - l.from + 1);
    EXPECT_NE(verse.front(), ' ') << l.row;
    EXPECT_NE(verse.back(), ' ') << l.row;
    for (int x = l.from; x <= l.to; ++x) {
      EXPECT_TRUE(std::isprint(at(x, l.row).ch)) << x << "," << l.row;
      EXPECT_EQ(at(x, l.row).attr, 0x08) << x << "," << l.row;
    }
  }
}

// The logo, columns 28 to 52 of rows 8 to 15, as drawn from its rules: characters ('#' is
// the filled square 0xFE) and their colours (B brown, M magenta, G light grey, L light
// blue, '.' a blank whose colour does not show, '?' the maker's name, checked on its own).
constexpr std::string_view kLogoChars[] = {
    "[~~~~~~~~~~~~~~~~~~~~~~~]",    // 8
    "[  /~ ~ ~ ~ ~ ~ ~ ~ ~\\  ]",   // 9
    "[ |  /_~~~_\\  ????????| ]",   // 10
    "[ | |[#]^[#]| ????????| ]",    // 11
    "[ |  \\ \\_/ /  ????????| ]",  // 12
    "[ | /~~~~~~~\\ Software| ]",   // 13
    "[  \\_ _ _ _ _|_ _ _ _/  ]",   // 14
    "[_______________________]",    // 15
};
constexpr std::string_view kLogoColours[] = {
    "BBBBBBBBBBBBBBBBBBBBBBBBB",  // 8
    "B..MM.M.M.M.M.M.M.M.MM..B",  // 9
    "B.M..GGGGGGG..????????M.B",  // 10
    "B.M.GGLGGGLGG.????????M.B",  // 11
    "B.M..G.GGG.G..????????M.B",  // 12
    "B.M.GGGGGGGGG.LLLLLLLLM.B",  // 13
    "B..MM.M.M.M.MGM.M.M.MM..B",  // 14
    "BBBBBBBBBBBBBBBBBBBBBBBBB",  // 15
};

int colour_of(char code) {
  switch (code) {
    case 'B':
      return kBrown;
    case 'M':
      return kMagenta;
    case 'G':
      return kLightGrey;
    default:
      return kLightBlue;
  }
}

TEST(Farewell, LogoCharactersAndColours) {
  for (int row = 0; row < 8; ++row) {
    const int y = 8 + row;
    ASSERT_EQ(kLogoChars[row].size(), 25u) << y;
    ASSERT_EQ(kLogoColours[row].size(), 25u) << y;
    for (int i = 0; i < 25; ++i) {
      const int x = 28 + i;
      const char want = kLogoChars[row][static_cast<size_t>(i)];
      const char colour = kLogoColours[row][static_cast<size_t>(i)];
      if (want == '?') continue;
      const Cell c = at(x, y);
      const uint8_t want_ch = want == '#' ? 0xFE : static_cast<uint8_t>(want);
      EXPECT_EQ(c.ch, want_ch) << x << "," << y;
      if (colour == '.') {
        EXPECT_EQ(c.attr & 0xF0, 0) << x << "," << y;
      } else {
        EXPECT_EQ(c.attr, attr_of(colour_of(colour), kBlack)) << x << "," << y;
      }
    }
  }
}

// The maker's name over rows 10 to 12 of columns 42 to 49: capitals in light blue on
// blanks, reading "VOSKELLARD" from top left to bottom right.
TEST(Farewell, MakersNameReadsInReadingOrder) {
  std::string letters;
  for (int y = 10; y <= 12; ++y)
    for (int x = 42; x <= 49; ++x) {
      const Cell c = at(x, y);
      if (c.ch == ' ') {
        EXPECT_EQ(c.attr & 0xF0, 0) << x << "," << y;
        continue;
      }
      EXPECT_TRUE(std::isupper(c.ch)) << x << "," << y;
      EXPECT_EQ(c.attr, 0x09) << x << "," << y;
      letters.push_back(static_cast<char>(c.ch));
    }
  EXPECT_EQ(letters, "VOSKELLARD");
  EXPECT_EQ(text_at(42, 49, 13), "Software");
}

}  // namespace
}  // namespace quindora
