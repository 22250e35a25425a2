#include "screens/farewell.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "screens/dialog_window.h"
#include "support/image_screen.h"

namespace quindora {
namespace {

constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kFilledSquare = 0xFE;
constexpr Cell kField{kLightShade, attr_of(kBlue, kBlack)};
constexpr Cell kFrame{kLightShade, attr_of(kDarkGrey, kBlack)};

Cell at(int x, int y) {
  return kFarewellImage.at(x, y);
}

std::string text_at(int from, int to, int y) {
  std::string s;
  for (int x = from; x <= to; ++x) s.push_back(static_cast<char>(at(x, y).ch));
  return s;
}

TEST(Farewell, BlackBackgroundsAndNoBlinkAnywhere) {
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) EXPECT_EQ(at(x, y).attr & 0xF0, 0) << x << "," << y;
}

TEST(Farewell, FrameHasATopBarAndPostsButNoBottomBar) {
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      if (testing::in_panel_frame(x, y)) {
        EXPECT_EQ(at(x, y), kFrame) << x << "," << y;
      }
  for (int x = 22; x <= 59; ++x) EXPECT_EQ(at(x, 21), kField) << "row 21 is field at " << x;
}

// The blanks of one streak row: a run in the left half and a run in the right half.
struct StreakRow {
  int row;
  int left_from, left_to, right_from, right_to;
  uint8_t attr;
};

// Every cell of the field outside the frame and the panel is a light shade in blue or a
// blank; the blanks of each row, as one run per half, in the attribute they share.
std::vector<StreakRow> streak_rows() {
  std::vector<StreakRow> rows;
  for (int y = 1; y <= kRows; ++y) {
    StreakRow r{y, 0, -1, 0, -1, 0};
    for (int x = 1; x <= kColumns; ++x) {
      const Cell c = at(x, y);
      if (testing::in_panel_frame(x, y) || kDialogWindow.contains(x, y)) continue;
      if (c == kField) continue;
      EXPECT_EQ(c.ch, ' ') << "neither field nor streak at " << x << "," << y;
      int& from = x <= kColumns / 2 ? r.left_from : r.right_from;
      int& to = x <= kColumns / 2 ? r.left_to : r.right_to;
      if (to < from) from = x;
      EXPECT_TRUE(to < from || to == x - 1) << "a gap in the streak at " << x << "," << y;
      to = x;
      if (r.attr != 0) {
        EXPECT_EQ(c.attr, r.attr) << x << "," << y;
      }
      r.attr = c.attr;
    }
    if (r.attr != 0) rows.push_back(r);
  }
  return rows;
}

// Four streaks of blanks, one from each corner's edge row, step diagonally inwards row by
// row until they touch the frame: white at the top, blue at the bottom.
TEST(Farewell, CornerStreaksLeadFromTheEdgesToTheFrame) {
  const std::vector<StreakRow> rows = streak_rows();
  ASSERT_EQ(rows.size(), 9u);
  const std::vector<StreakRow> top(rows.begin(), rows.begin() + 4);
  const std::vector<StreakRow> bottom(rows.begin() + 4, rows.end());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(top[i].row, 1 + i);
    EXPECT_EQ(top[i].attr, attr_of(kWhite, kBlack)) << "row " << top[i].row;
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bottom[i].row, 21 + i);
    EXPECT_EQ(bottom[i].attr, attr_of(kBlue, kBlack)) << "row " << bottom[i].row;
  }
  // Each row's run starts right past the inner end of the one before it, nearer the edge.
  for (size_t i = 1; i < top.size(); ++i) {
    EXPECT_EQ(top[i].left_from, top[i - 1].left_to + 1) << "row " << top[i].row;
    EXPECT_EQ(top[i].right_to, top[i - 1].right_from - 1) << "row " << top[i].row;
  }
  for (size_t i = 1; i < bottom.size(); ++i) {
    EXPECT_EQ(bottom[i].left_to, bottom[i - 1].left_from - 1) << "row " << bottom[i].row;
    EXPECT_EQ(bottom[i].right_from, bottom[i - 1].right_to + 1) << "row " << bottom[i].row;
  }
  // The innermost runs touch the frame: beside the ends of the top bar, under the posts.
  EXPECT_TRUE(testing::in_panel_frame(top.back().left_to + 1, 4));
  EXPECT_TRUE(testing::in_panel_frame(top.back().right_from - 1, 4));
  EXPECT_TRUE(testing::in_panel_frame(bottom.front().left_from, 20));
  EXPECT_TRUE(testing::in_panel_frame(bottom.front().right_to, 20));
}

// The panel's rows without texts or logo: blanks on black.
TEST(Farewell, EmptyPanelRowsAreBlanks) {
  for (int y : {6, 7, 16, 20})
    for (int x = kDialogWindow.left; x <= kDialogWindow.right; ++x) {
      const uint8_t attr = (y == 7 && (x == 55 || x == 56)) ? attr_of(kLightGrey, kBlack)
                                                            : attr_of(kDarkGrey, kBlack);
      EXPECT_EQ(at(x, y), (Cell{' ', attr})) << x << "," << y;
    }
  // Beside the logo and the texts.
  struct Span {
    int from_row, to_row, from, to;
  };
  for (const Span& used :
       {Span{8, 15, 28, 52}, Span{17, 17, 26, 54}, Span{18, 18, 26, 51}, Span{19, 19, 25, 55}})
    for (int y = used.from_row; y <= used.to_row; ++y)
      for (int x = kDialogWindow.left; x <= kDialogWindow.right; ++x)
        if (x < used.from || x > used.to) {
          EXPECT_EQ(at(x, y), (Cell{' ', attr_of(kDarkGrey, kBlack)})) << x << "," << y;
        }
}

TEST(Farewell, ReminderInGreen) {
  EXPECT_EQ(text_at(25, 55, 19), "Did you remember your password?");
  for (int x = 25; x <= 55; ++x) EXPECT_EQ(at(x, 19).attr, attr_of(kGreen, kBlack)) << x;
}

// Each verse line fills its span exactly: printable text in dark grey, with no blank at
// either end, so it is exactly as long as the span.
TEST(Farewell, VerseLinesInDarkGrey) {
  struct Line {
    int row, from, to;
  };
  for (const Line& l : {Line{17, 26, 54}, Line{18, 26, 51}}) {
    const std::string verse = text_at(l.from, l.to, l.row);
    EXPECT_NE(verse.front(), ' ') << l.row;
    EXPECT_NE(verse.back(), ' ') << l.row;
    for (int x = l.from; x <= l.to; ++x) {
      EXPECT_TRUE(std::isprint(at(x, l.row).ch)) << x << "," << l.row;
      EXPECT_EQ(at(x, l.row).attr, attr_of(kDarkGrey, kBlack)) << x << "," << l.row;
    }
  }
}

// The logo, columns 28 to 52 of rows 8 to 15, checked rule by rule; every cell no rule
// names, but for the maker's name, is a blank on black.
class Logo {
 public:
  void expect(int x, int y, uint8_t ch, int colour) {
    EXPECT_EQ(at(x, y), (Cell{ch, attr_of(colour, kBlack)})) << x << "," << y;
    checked_.insert({x, y});
  }
  // A line of characters from column x; its blanks are blanks of any colour.
  void expect_line(int x, int y, std::string_view chars, int colour) {
    for (char c : chars) {
      if (c == ' ') {
        expect_blank(x, y);
      } else {
        expect(x, y, static_cast<uint8_t>(c), colour);
      }
      ++x;
    }
  }
  // `ch` on every other column from `from` to `to`, blanks between.
  void expect_dotted(int from, int to, int y, uint8_t ch, int colour) {
    for (int x = from; x <= to; ++x) {
      if ((x - from) % 2 == 0) {
        expect(x, y, ch, colour);
      } else {
        expect_blank(x, y);
      }
    }
  }
  void expect_rest_blank() {
    for (int y = 8; y <= 15; ++y)
      for (int x = 28; x <= 52; ++x) {
        const bool name = y >= 10 && y <= 12 && x >= 42 && x <= 49;
        if (!name && !checked_.count({x, y})) expect_blank(x, y);
      }
  }

 private:
  void expect_blank(int x, int y) {
    EXPECT_EQ(at(x, y).ch, ' ') << x << "," << y;
    EXPECT_EQ(at(x, y).attr & 0xF0, 0) << x << "," << y;
    checked_.insert({x, y});
  }
  std::set<std::pair<int, int>> checked_;
};

TEST(Farewell, LogoFollowsItsRules) {
  Logo logo;
  for (int y = 8; y <= 15; ++y) {
    logo.expect(28, y, '[', kBrown);
    logo.expect(52, y, ']', kBrown);
  }
  for (int x = 29; x <= 51; ++x) {
    logo.expect(x, 8, '~', kBrown);
    logo.expect(x, 15, '_', kBrown);
  }

  logo.expect(31, 9, '/', kMagenta);
  logo.expect_dotted(32, 48, 9, '~', kMagenta);
  logo.expect(49, 9, '\\', kMagenta);
  for (int y = 10; y <= 13; ++y) {
    logo.expect(30, y, '|', kMagenta);
    logo.expect(50, y, '|', kMagenta);
  }
  logo.expect(31, 14, '\\', kMagenta);
  logo.expect_dotted(32, 40, 14, '_', kMagenta);
  logo.expect(41, 14, '|', kLightGrey);
  logo.expect_dotted(42, 48, 14, '_', kMagenta);
  logo.expect(49, 14, '/', kMagenta);

  logo.expect_line(33, 10, "/_~~~_\\", kLightGrey);
  logo.expect_line(32, 11, "|[", kLightGrey);
  logo.expect(34, 11, kFilledSquare, kLightBlue);
  logo.expect_line(35, 11, "]^[", kLightGrey);
  logo.expect(38, 11, kFilledSquare, kLightBlue);
  logo.expect_line(39, 11, "]|", kLightGrey);
  logo.expect_line(33, 12, "\\ \\_/ /", kLightGrey);
  logo.expect_line(32, 13, "/~~~~~~~\\", kLightGrey);
  logo.expect_line(42, 13, "Software", kLightBlue);
  logo.expect_rest_blank();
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
      EXPECT_EQ(c.attr, attr_of(kLightBlue, kBlack)) << x << "," << y;
      letters.push_back(static_cast<char>(c.ch));
    }
  EXPECT_EQ(letters, "VOSKELLARD");
}

}  // namespace
}  // namespace quindora
