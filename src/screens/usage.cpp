#include "screens/usage.h"

#include <algorithm>

namespace quindora {

namespace {

constexpr uint8_t kDark = 0xB2;    // dark shade
constexpr uint8_t kMedium = 0xB1;  // medium shade
constexpr uint8_t kLight = 0xB0;   // light shade
constexpr uint8_t kSun = 0x0F;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kDouble = 0xCD;  // double horizontal line
constexpr uint8_t kSingle = 0xB3;  // single vertical line
constexpr uint8_t kDownRight = 0xD5;
constexpr uint8_t kDownLeft = 0xB8;
constexpr uint8_t kUpRight = 0xD4;
constexpr uint8_t kUpLeft = 0xBE;
constexpr uint8_t kLeftJoin = 0xB5;   // a vertical line joined from the left
constexpr uint8_t kRightJoin = 0xC6;  // a vertical line joined from the right
constexpr uint8_t kDownJoin = 0xD1;
constexpr uint8_t kUpJoin = 0xCF;
constexpr uint8_t kBand = 0;  // under a text band; the band covers it

struct Run {
  int row, from, to;
  uint8_t ch, attr;
};

// The upper left quarter, rows 1 to 10 and columns 1 to 41; the rest is its mirror image.
// clang-format off
constexpr Run kQuarter[] = {
    {1, 1, 1, kDark, 0x19}, {1, 2, 2, kMedium, 0x19}, {1, 3, 4, kLight, 0x19},
    {1, 5, 6, kLight, 0x10}, {1, 7, 8, kMedium, 0x10}, {1, 9, 12, kDark, 0x10},
    {1, 13, 41, kLight, 0x01},
    {2, 1, 1, kMedium, 0x19}, {2, 2, 2, kLight, 0x19}, {2, 3, 4, kLight, 0x10},
    {2, 5, 6, kMedium, 0x10}, {2, 7, 8, kDark, 0x10}, {2, 9, 16, kLight, 0x01},
    {2, 17, 41, kLight, 0x06},
    {3, 1, 1, kLight, 0x19}, {3, 2, 2, kLight, 0x10}, {3, 3, 4, kMedium, 0x10},
    {3, 5, 6, kDark, 0x10}, {3, 7, 12, kLight, 0x01}, {3, 13, 16, kLight, 0x06},
    {3, 17, 41, kMedium, 0x06},
    {4, 1, 1, kLight, 0x10}, {4, 2, 2, kMedium, 0x10}, {4, 3, 4, kDark, 0x10},
    {4, 5, 10, kLight, 0x01}, {4, 11, 12, kLight, 0x06}, {4, 13, 16, kMedium, 0x06},
    {4, 17, 41, kDark, 0x06},
    {5, 1, 1, kMedium, 0x10}, {5, 2, 2, kDark, 0x10}, {5, 3, 8, kLight, 0x01},
    {5, 9, 10, kLight, 0x06}, {5, 11, 12, kMedium, 0x06}, {5, 13, 16, kDark, 0x06},
    {5, 17, 17, kBlank, 0x67}, {5, 18, 18, kDownRight, 0x64}, {5, 19, 41, kDouble, 0x64},
    {6, 1, 1, kDark, 0x10}, {6, 2, 6, kLight, 0x01}, {6, 7, 8, kLight, 0x06},
    {6, 9, 10, kMedium, 0x06}, {6, 11, 12, kDark, 0x06}, {6, 13, 13, kBlank, 0x67},
    {6, 14, 14, kDownRight, 0x64}, {6, 15, 15, kDouble, 0x64}, {6, 16, 16, kDownJoin, 0x64},
    {6, 17, 17, kDouble, 0x64}, {6, 18, 18, kLeftJoin, 0x64}, {6, 19, 41, kBand, 0},
    {7, 1, 5, kLight, 0x01}, {7, 6, 6, kLight, 0x06}, {7, 7, 8, kMedium, 0x06},
    {7, 9, 10, kDark, 0x06}, {7, 11, 11, kBlank, 0x67}, {7, 12, 12, kDownRight, 0x64},
    {7, 13, 13, kDouble, 0x64}, {7, 14, 14, kLeftJoin, 0x64}, {7, 15, 15, kSun, 0x63},
    {7, 16, 16, kSingle, 0x64}, {7, 17, 17, kBlank, 0x64}, {7, 18, 18, kUpRight, 0x64},
    {7, 19, 41, kDouble, 0x64},
    {8, 1, 4, kLight, 0x01}, {8, 5, 5, kLight, 0x06}, {8, 6, 6, kMedium, 0x06},
    {8, 7, 8, kDark, 0x06}, {8, 9, 9, kBlank, 0x67}, {8, 10, 10, kDownRight, 0x64},
    {8, 11, 11, kDouble, 0x64}, {8, 12, 12, kLeftJoin, 0x64}, {8, 13, 13, kSun, 0x63},
    {8, 14, 14, kSingle, 0x64}, {8, 15, 15, kSun, 0x63}, {8, 16, 16, kSingle, 0x64},
    {8, 17, 17, kBlank, 0x64}, {8, 18, 41, kBand, 0},
    {9, 1, 3, kLight, 0x01}, {9, 4, 4, kLight, 0x06}, {9, 5, 5, kMedium, 0x06},
    {9, 6, 8, kDark, 0x06}, {9, 9, 9, kBlank, 0x67}, {9, 10, 10, kSingle, 0x64},
    {9, 11, 11, kSun, 0x63}, {9, 12, 12, kSingle, 0x64}, {9, 13, 13, kSun, 0x63},
    {9, 14, 14, kSingle, 0x64}, {9, 15, 15, kSun, 0x63}, {9, 16, 16, kSingle, 0x64},
    {9, 17, 17, kBlank, 0x64}, {9, 18, 41, kBand, 0},
    {10, 1, 3, kLight, 0x01}, {10, 4, 4, kLight, 0x06}, {10, 5, 5, kMedium, 0x06},
    {10, 6, 8, kDark, 0x06}, {10, 9, 9, kBlank, 0x67}, {10, 10, 10, kSingle, 0x64},
    {10, 11, 11, kSun, 0x63}, {10, 12, 12, kSingle, 0x64}, {10, 13, 13, kSun, 0x63},
    {10, 14, 14, kSingle, 0x64}, {10, 15, 15, kSun, 0x63}, {10, 16, 16, kRightJoin, 0x64},
    {10, 17, 41, kDouble, 0x64},
};
// clang-format on

struct TextBand {
  int row, from, to;
  uint8_t attr;
  std::string_view text;  // starts one blank in; blanks fill the band behind it
};

constexpr TextBand kTextBands[] = {
    {6, 19, 63, 0x4F, "Quindorall Usage With Command Line Aguments"},
    {8, 18, 64, 0x31, "=> To encrypt a file with Quindorall:"},
    {9, 18, 64, 0x74, "quindora/e  sourcefile  destination  password"},
    {11, 18, 64, 0x31, "=> To unencrypt an encrypted Quindorall file:"},
    {12, 18, 64, 0x74, "quindora/u  sourcefile  destination  password"},
    {14, 19, 63, 0x4E, "Omit arguments to use interactive interface"},
};

constexpr int kMirrorColumn = 82;  // column x mirrors column 82 - x
constexpr int kMirrorRow = 20;     // row r mirrors row 20 - r

struct Swap {
  uint8_t a, b;
};
constexpr Swap kLeftRight[] = {
    {kDownRight, kDownLeft}, {kUpRight, kUpLeft}, {kLeftJoin, kRightJoin}};
constexpr Swap kUpDown[] = {{kDownRight, kUpRight}, {kDownLeft, kUpLeft}, {kDownJoin, kUpJoin}};

template <size_t N>
constexpr uint8_t swapped(uint8_t ch, const Swap (&swaps)[N]) {
  for (const Swap& s : swaps) {
    if (ch == s.a) return s.b;
    if (ch == s.b) return s.a;
  }
  return ch;
}

constexpr size_t offset(int x, int y) {
  return (static_cast<size_t>(y - 1) * kColumns + static_cast<size_t>(x - 1)) * 2;
}

constexpr std::array<uint8_t, kUsageBytes> build_usage() {
  std::array<uint8_t, kUsageBytes> image{};
  std::array<int, size_t{kColumns} * kUsageRows> laid{};
  for (const Run& run : kQuarter)
    for (int x = run.from; x <= run.to; ++x) {
      image[offset(x, run.row)] = run.ch;
      image[offset(x, run.row) + 1] = run.attr;
      ++laid[offset(x, run.row) / 2];
    }
  // Every cell of the quarter exactly once, or the image does not compile.
  for (int y = 1; y <= kMirrorRow / 2; ++y)
    for (int x = 1; x <= kMirrorColumn / 2; ++x)
      if (laid[offset(x, y) / 2] != 1) throw "usage quarter: a cell laid twice or never";

  for (int y = 1; y <= kMirrorRow / 2; ++y)
    for (int x = kMirrorColumn / 2 + 1; x <= kColumns; ++x) {
      image[offset(x, y)] = swapped(image[offset(kMirrorColumn - x, y)], kLeftRight);
      image[offset(x, y) + 1] = image[offset(kMirrorColumn - x, y) + 1];
    }
  for (int y = kMirrorRow / 2 + 1; y <= kUsageRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      image[offset(x, y)] = swapped(image[offset(x, kMirrorRow - y)], kUpDown);
      image[offset(x, y) + 1] = image[offset(x, kMirrorRow - y) + 1];
    }
  image[offset(17, 13) + 1] = 0x6E;  // the one cell that breaks the symmetry

  for (const TextBand& band : kTextBands) {
    if (band.from + static_cast<int>(band.text.size()) >= band.to)
      throw "usage: text too long for its band";
    for (int x = band.from; x <= band.to; ++x) {
      const int i = x - band.from - 1;
      const bool in_text = i >= 0 && i < static_cast<int>(band.text.size());
      image[offset(x, band.row)] =
          in_text ? static_cast<uint8_t>(band.text[static_cast<size_t>(i)]) : kBlank;
      image[offset(x, band.row) + 1] = band.attr;
    }
  }
  return image;
}

}  // namespace

constexpr std::array<uint8_t, kUsageBytes> USAGE = build_usage();

void showusage(Console& con) {
  // Painted from a copy, as every screen image is.
  std::array<uint8_t, kUsageBytes> usage;
  std::copy(USAGE.begin(), USAGE.end(), usage.begin());
  con.window(1, 1, kColumns, kRows);
  con.clrscr();
  con.puttext(1, 1, kColumns, kUsageRows, usage.data());
  con.gotoxy(1, kUsageRows + 1);
  highlight(con, kUsageBanner, kBlue, kBlack);
}

}  // namespace quindora
