#include "screens/start_screen.h"

#include <cstddef>
#include <string_view>

namespace quindora {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kLight = 0xB0;   // ░
constexpr uint8_t kMedium = 0xB1;  // ▒
constexpr uint8_t kDark = 0xB2;    // ▓

// A run of equal cells in one row of the picture's left half.
struct Run {
  int row;
  int from;
  int to;
  uint8_t ch;
  uint8_t attr;
};

// The left half, columns 1 to 40, row by row. The title lettering (rows 1-3 from column 20)
// and the text block (rows 13-16 from column 35) are drawn separately below.
constexpr Run kLeftHalf[] = {
    {1, 1, 3, kLight, 0x01},     {1, 4, 8, kMedium, 0x05},    {1, 9, 13, kLight, 0x05},
    {1, 14, 18, kDark, 0x08},    {1, 19, 19, kBlank, 0x08},  //
    {2, 1, 2, kMedium, 0x01},    {2, 3, 6, kLight, 0x01},     {2, 7, 11, kMedium, 0x05},
    {2, 12, 15, kLight, 0x05},   {2, 16, 18, kDark, 0x08},    {2, 19, 19, kBlank, 0x08},
    {3, 1, 5, kMedium, 0x01},    {3, 6, 9, kLight, 0x01},     {3, 10, 14, kMedium, 0x05},
    {3, 15, 17, kLight, 0x05},   {3, 18, 18, kDark, 0x08},    {3, 19, 19, kBlank, 0x08},
    {4, 1, 8, kMedium, 0x01},    {4, 9, 12, kLight, 0x01},    {4, 13, 17, kMedium, 0x05},
    {4, 18, 40, kBlank, 0x65},  //
    {5, 1, 11, kMedium, 0x01},   {5, 12, 15, kLight, 0x01},   {5, 16, 17, kMedium, 0x05},
    {5, 18, 40, kBlank, 0x65},  //
    {6, 1, 13, kMedium, 0x01},   {6, 14, 17, kLight, 0x01},   {6, 18, 20, kBlank, 0x61},
    {6, 21, 22, kLight, 0x05},   {6, 23, 40, kMedium, 0x08},  //
    {7, 1, 14, kMedium, 0x01},   {7, 15, 17, kLight, 0x01},   {7, 18, 20, kBlank, 0x61},
    {7, 21, 21, kMedium, 0x05},  {7, 22, 24, kLight, 0x05},   {7, 25, 40, kMedium, 0x08},
    {8, 1, 15, kMedium, 0x01},   {8, 16, 17, kLight, 0x01},   {8, 18, 20, kBlank, 0x61},
    {8, 21, 21, kLight, 0x01},   {8, 22, 23, kMedium, 0x05},  {8, 24, 26, kLight, 0x05},
    {8, 27, 40, kMedium, 0x08},  //
    {9, 1, 16, kMedium, 0x01},   {9, 17, 17, kLight, 0x01},   {9, 18, 20, kBlank, 0x61},
    {9, 21, 23, kLight, 0x01},   {9, 24, 25, kMedium, 0x05},  {9, 26, 40, kMedium, 0x06},
    {10, 1, 1, kDark, 0x01},     {10, 2, 17, kMedium, 0x01},  {10, 18, 20, kBlank, 0x61},
    {10, 21, 25, kLight, 0x01},  {10, 26, 28, kMedium, 0x06}, {10, 29, 31, kLight, 0x05},
    {10, 32, 40, kLight, 0x08},  //
    {11, 1, 3, kDark, 0x01},     {11, 4, 17, kMedium, 0x01},  {11, 18, 20, kBlank, 0x61},
    {11, 21, 25, kLight, 0x01},  {11, 26, 28, kMedium, 0x06}, {11, 29, 30, kMedium, 0x05},
    {11, 31, 33, kLight, 0x05},  {11, 34, 40, kLight, 0x08},  //
    {12, 1, 5, kDark, 0x01},     {12, 6, 17, kMedium, 0x01},  {12, 18, 20, kBlank, 0x61},
    {12, 21, 25, kLight, 0x01},  {12, 26, 28, kMedium, 0x06}, {12, 29, 30, kLight, 0x01},
    {12, 31, 32, kMedium, 0x05}, {12, 33, 33, kLight, 0x05},  {12, 34, 40, kLight, 0x06},
    {13, 1, 6, kDark, 0x01},     {13, 7, 17, kMedium, 0x01},  {13, 18, 20, kBlank, 0x61},
    {13, 21, 21, kMedium, 0x01}, {13, 22, 25, kLight, 0x01},  {13, 26, 28, kMedium, 0x06},
    {13, 29, 32, kLight, 0x01},  {13, 33, 33, kMedium, 0x05}, {13, 34, 34, kLight, 0x06},
    {14, 1, 8, kDark, 0x01},     {14, 9, 17, kMedium, 0x01},  {14, 18, 20, kBlank, 0x61},
    {14, 21, 21, kMedium, 0x01}, {14, 22, 25, kLight, 0x01},  {14, 26, 28, kMedium, 0x06},
    {14, 29, 33, kLight, 0x01},  {14, 34, 34, kLight, 0x06},  //
    {15, 1, 9, kDark, 0x01},     {15, 10, 17, kMedium, 0x01}, {15, 18, 20, kBlank, 0x61},
    {15, 21, 22, kMedium, 0x01}, {15, 23, 25, kLight, 0x01},  {15, 26, 28, kMedium, 0x06},
    {15, 29, 33, kLight, 0x01},  {15, 34, 34, kLight, 0x06},  //
    {16, 1, 10, kDark, 0x01},    {16, 11, 17, kMedium, 0x01}, {16, 18, 20, kBlank, 0x61},
    {16, 21, 22, kMedium, 0x01}, {16, 23, 25, kLight, 0x01},  {16, 26, 28, kMedium, 0x06},
    {16, 29, 33, kLight, 0x01},  {16, 34, 34, kLight, 0x06},  //
    {17, 1, 11, kDark, 0x01},    {17, 12, 17, kMedium, 0x01}, {17, 18, 20, kBlank, 0x61},
    {17, 21, 23, kMedium, 0x01}, {17, 24, 25, kLight, 0x01},  {17, 26, 28, kMedium, 0x06},
    {17, 29, 30, kLight, 0x01},  {17, 31, 35, kLight, 0x04},  {17, 36, 40, kLight, 0x03},
    {18, 1, 12, kDark, 0x01},    {18, 13, 17, kMedium, 0x01}, {18, 18, 20, kBlank, 0x61},
    {18, 21, 23, kMedium, 0x01}, {18, 24, 25, kLight, 0x01},  {18, 26, 28, kMedium, 0x06},
    {18, 29, 31, kLight, 0x04},  {18, 32, 33, kMedium, 0x04}, {18, 34, 40, kLight, 0x03},
    {19, 1, 13, kDark, 0x01},    {19, 14, 17, kMedium, 0x01}, {19, 18, 20, kBlank, 0x61},
    {19, 21, 23, kMedium, 0x01}, {19, 24, 28, kLight, 0x04},  {19, 29, 31, kMedium, 0x04},
    {19, 32, 40, kLight, 0x03},  //
    {20, 1, 14, kDark, 0x01},    {20, 15, 17, kMedium, 0x01}, {20, 18, 20, kBlank, 0x61},
    {20, 21, 24, kLight, 0x04},  {20, 25, 28, kMedium, 0x04}, {20, 29, 30, kLight, 0x03},
    {20, 31, 40, kMedium, 0x03},  //
    {21, 1, 15, kDark, 0x01},    {21, 16, 20, kLight, 0x04},  {21, 21, 25, kMedium, 0x04},
    {21, 26, 40, kMedium, 0x03},  //
    {22, 1, 12, kDark, 0x01},    {22, 13, 17, kLight, 0x04},  {22, 18, 22, kMedium, 0x04},
    {22, 23, 27, kMedium, 0x03}, {22, 28, 40, kDark, 0x03},  //
    {23, 1, 9, kDark, 0x01},     {23, 10, 14, kLight, 0x04},  {23, 15, 19, kMedium, 0x04},
    {23, 20, 40, kDark, 0x03},  //
    {24, 1, 6, kDark, 0x01},     {24, 7, 11, kLight, 0x04},   {24, 12, 16, kMedium, 0x04},
    {24, 17, 40, kDark, 0x03},  //
    {25, 1, 3, kDark, 0x01},     {25, 4, 8, kLight, 0x04},    {25, 9, 13, kMedium, 0x04},
    {25, 14, 40, kDark, 0x03},
};

// The title lettering, columns 20 to 61 of rows 1 to 3, all in light blue on black.
constexpr int kTitleLeft = 20;
constexpr int kTitleRight = 61;
constexpr uint8_t kTitleAttr = 0x09;
constexpr std::u32string_view kTitle[3] = {
    U" ╔═╗  ║ ║ ═╦═ ╔╗ ║ ╦═╗ ╔═╗ ╔═╗ ╔═╗ ║   ║  ",
    U" ║ ║  ║ ║  ║  ║╚╗║ ║ ║ ║ ║ ╠╦╝ ╠═╣ ║   ║  ",
    U" ╚═╩═ ╚═╝ ═╩═ ║ ╚╝ ╩═╝ ╚═╝ ║╚╗ ║ ║ ╚══ ╚══",
};

// The text block, columns 35 to 46 of rows 13 to 16: magenta text on black, led by blanks
// in brown and trailed by blanks in magenta.
constexpr int kBlockTop = 13;
constexpr int kBlockLeft = 35;
constexpr int kBlockRight = 46;
struct BlockLine {
  int text_from;
  std::string_view text;
};
constexpr BlockLine kBlock[4] = {
    {36, "Hit [ESC]"},
    {37, "to exit,"},
    {36, "Any other"},
    {37, "to go on."},
};

// The box-drawing characters the lettering may use, as their CP437 codes. Anything else
// stops the compilation, since a constant expression cannot throw.
constexpr uint8_t box_code(char32_t ch) {
  switch (ch) {
    case U' ':
      return kBlank;
    case U'╔':
      return 0xC9;
    case U'╗':
      return 0xBB;
    case U'╚':
      return 0xC8;
    case U'╝':
      return 0xBC;
    case U'═':
      return 0xCD;
    case U'║':
      return 0xBA;
    case U'╦':
      return 0xCB;
    case U'╩':
      return 0xCA;
    case U'╠':
      return 0xCC;
    case U'╣':
      return 0xB9;
    default:
      throw "the title lettering uses a character outside the double-line set";
  }
}

using Image = std::array<uint8_t, 4001>;

constexpr void put(Image& image, int x, int y, uint8_t ch, uint8_t attr) {
  const auto i = static_cast<size_t>((y - 1) * kColumns + (x - 1)) * 2;
  image[i] = ch;
  image[i + 1] = attr;
}

constexpr bool drawn_apart(int x, int y) {
  const bool title = y <= 3 && x >= kTitleLeft;
  const bool block = y >= kBlockTop && y < kBlockTop + 4 && x >= kBlockLeft;
  return title || block;
}

// Lays out the left half from its runs. Every cell of columns 1 to 40 outside the title
// and the text block must come from exactly one run.
constexpr void draw_left_half(Image& image) {
  int covered[kRows][kColumns / 2] = {};
  for (const Run& run : kLeftHalf) {
    for (int x = run.from; x <= run.to; ++x) {
      if (run.row < 1 || run.row > kRows || x < 1 || x > kColumns / 2 || drawn_apart(x, run.row))
        throw "a run leaves the left half";
      ++covered[run.row - 1][x - 1];
      put(image, x, run.row, run.ch, run.attr);
    }
  }
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns / 2; ++x)
      if (covered[y - 1][x - 1] != (drawn_apart(x, y) ? 0 : 1))
        throw "the runs do not tile the left half";
}

// The right half is the mirror of the left, but for the rest of the title and of the text
// block and for the posts' blanks that take the colours of the bar above and the band below.
constexpr void mirror_right_half(Image& image) {
  for (int y = 1; y <= kRows; ++y) {
    for (int x = kColumns / 2 + 1; x <= kColumns; ++x) {
      const auto from = static_cast<size_t>((y - 1) * kColumns + (kColumns - x)) * 2;
      put(image, x, y, image[from], image[from + 1]);
    }
  }
  for (int y = 1; y <= 3; ++y) put(image, kTitleRight + 1, y, kBlank, kTitleAttr);
  for (int x = 61; x <= 63; ++x) {
    put(image, x, 6, kBlank, 0x65);
    put(image, x, 7, kBlank, 0x65);
    put(image, x, 20, kBlank, 0x64);
  }
}

constexpr void draw_title(Image& image) {
  for (int row = 0; row < 3; ++row) {
    if (kTitle[row].size() != kTitleRight - kTitleLeft + 1) throw "a title row has a wrong width";
    for (size_t i = 0; i < kTitle[row].size(); ++i)
      put(image, kTitleLeft + static_cast<int>(i), row + 1, box_code(kTitle[row][i]), kTitleAttr);
  }
}

constexpr void draw_text_block(Image& image) {
  for (int row = 0; row < 4; ++row) {
    const BlockLine& line = kBlock[row];
    const int y = kBlockTop + row;
    for (int x = kBlockLeft; x <= kBlockRight; ++x) {
      const bool before = x < line.text_from;
      const auto i = static_cast<size_t>(x - line.text_from);
      const bool in_text = !before && i < line.text.size();
      const uint8_t ch = in_text ? static_cast<uint8_t>(line.text[i]) : kBlank;
      put(image, x, y, ch, before ? 0x06 : 0x05);
    }
  }
}

constexpr Image make_screen() {
  Image image{};
  draw_left_half(image);
  mirror_right_half(image);
  draw_title(image);
  draw_text_block(image);
  image[4000] = 0;
  return image;
}

}  // namespace

constexpr Image kScreen = make_screen();
const std::array<uint8_t, 4001> SCREEN = kScreen;

void newscreen(Console& con) {
  // Painted from a copy taken at every call, so the constant image is never handed out.
  std::array<uint8_t, 4001> local = SCREEN;
  con.window(1, 1, kColumns, kRows);
  con.puttext(1, 1, kColumns, kRows, local.data());
}

}  // namespace quindora
