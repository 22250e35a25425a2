#include "screens/farewell.h"

#include <string_view>

#include "console/screen.h"

namespace quindora {

namespace {

constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kFilledSquare = 0xFE;

constexpr uint8_t kFieldAttr = attr_of(kBlue, kBlack);
constexpr uint8_t kFrameAttr = attr_of(kDarkGrey, kBlack);
constexpr uint8_t kPanelAttr = attr_of(kDarkGrey, kBlack);
constexpr uint8_t kBracketAttr = attr_of(kBrown, kBlack);
constexpr uint8_t kBoxAttr = attr_of(kMagenta, kBlack);
constexpr uint8_t kFaceAttr = attr_of(kLightGrey, kBlack);
constexpr uint8_t kNameAttr = attr_of(kLightBlue, kBlack);
constexpr uint8_t kEyeAttr = attr_of(kLightBlue, kBlack);

// The parting couplet under the logo.
constexpr std::string_view kVerseFirst = "Sealed from every prying eye,";
constexpr std::string_view kVerseSecond = "so rest easy now. Goodbye!";
static_assert(kVerseFirst.size() == 29 && kVerseSecond.size() == 26);

constexpr std::string_view kReminder = "Did you remember your password?";

// One diagonal run of blanks on each side, leading from a corner towards the frame.
struct Streak {
  int row;
  int left_from, left_to;
  int right_from, right_to;
  uint8_t attr;
};

constexpr std::array<Streak, 9> kStreaks = {{
    {1, 7, 9, 71, 73, attr_of(kWhite, kBlack)},
    {2, 10, 12, 68, 70, attr_of(kWhite, kBlack)},
    {3, 13, 15, 66, 67, attr_of(kWhite, kBlack)},
    {4, 16, 17, 64, 65, attr_of(kWhite, kBlack)},
    {21, 19, 21, 60, 62, attr_of(kBlue, kBlack)},
    {22, 16, 18, 63, 65, attr_of(kBlue, kBlack)},
    {23, 13, 15, 66, 68, attr_of(kBlue, kBlack)},
    {24, 10, 12, 69, 71, attr_of(kBlue, kBlack)},
    {25, 7, 9, 72, 74, attr_of(kBlue, kBlack)},
}};

class Canvas {
 public:
  constexpr void put(int x, int y, uint8_t ch, uint8_t attr) {
    const auto i = static_cast<size_t>((y - 1) * kColumns + (x - 1)) * 2;
    bytes_[i] = ch;
    bytes_[i + 1] = attr;
  }

  constexpr void fill(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) put(x, y, ch, attr);
  }

  // A line of text, blanks included, all in one attribute.
  constexpr void text(int x, int y, std::string_view s, uint8_t attr) {
    for (char c : s) put(x++, y, static_cast<uint8_t>(c), attr);
  }

  // Line art: blanks leave the cells below them as they are.
  constexpr void draw(int x, int y, std::string_view s, uint8_t attr) {
    for (char c : s) {
      if (c != ' ') put(x, y, static_cast<uint8_t>(c), attr);
      ++x;
    }
  }

  // Every other cell from `from` to `to`, both included.
  constexpr void dotted(int from, int to, int y, uint8_t ch, uint8_t attr) {
    for (int x = from; x <= to; x += 2) put(x, y, ch, attr);
  }

  [[nodiscard]] constexpr const std::array<uint8_t, 4001>& bytes() const { return bytes_; }

 private:
  std::array<uint8_t, 4001> bytes_{};  // the byte behind the cells stays zero
};

constexpr void draw_surroundings(Canvas& c) {
  c.fill(1, 1, kColumns, kRows, kLightShade, kFieldAttr);
  for (const Streak& s : kStreaks) {
    c.fill(s.left_from, s.row, s.left_to, s.row, ' ', s.attr);
    c.fill(s.right_from, s.row, s.right_to, s.row, ' ', s.attr);
  }
  c.fill(18, 4, 63, 5, kLightShade, kFrameAttr);   // top bar
  c.fill(18, 6, 20, 20, kLightShade, kFrameAttr);  // left post
  c.fill(61, 6, 63, 20, kLightShade, kFrameAttr);  // right post
}

constexpr void draw_panel_texts(Canvas& c) {
  c.fill(21, 6, 60, 20, ' ', kPanelAttr);
  c.fill(55, 7, 56, 7, ' ', attr_of(kLightGrey, kBlack));
  c.text(26, 17, kVerseFirst, attr_of(kDarkGrey, kBlack));
  c.text(26, 18, kVerseSecond, attr_of(kDarkGrey, kBlack));
  c.text(25, 19, kReminder, attr_of(kGreen, kBlack));
}

// The logo, rows 8 to 15 and columns 28 to 52: a bracket frame round a box that holds a
// face and the maker's name.
constexpr void draw_logo(Canvas& c) {
  for (int y = 8; y <= 15; ++y) {
    c.put(28, y, '[', kBracketAttr);
    c.put(52, y, ']', kBracketAttr);
  }
  c.fill(29, 8, 51, 8, '~', kBracketAttr);
  c.fill(29, 15, 51, 15, '_', kBracketAttr);

  c.put(31, 9, '/', kBoxAttr);
  c.dotted(32, 48, 9, '~', kBoxAttr);
  c.put(49, 9, '\\', kBoxAttr);
  for (int y = 10; y <= 13; ++y) {
    c.put(30, y, '|', kBoxAttr);
    c.put(50, y, '|', kBoxAttr);
  }
  c.put(31, 14, '\\', kBoxAttr);
  c.dotted(32, 40, 14, '_', kBoxAttr);
  c.put(41, 14, '|', kFaceAttr);
  c.dotted(42, 48, 14, '_', kBoxAttr);
  c.put(49, 14, '/', kBoxAttr);

  c.draw(33, 10, "/_~~~_\\", kFaceAttr);
  c.draw(32, 11, "|[ ]^[ ]|", kFaceAttr);
  c.put(34, 11, kFilledSquare, kEyeAttr);  // the eyes
  c.put(38, 11, kFilledSquare, kEyeAttr);
  c.draw(33, 12, "\\ \\_/ /", kFaceAttr);
  c.draw(32, 13, "/~~~~~~~\\", kFaceAttr);

  // The name steps down through its three syllables, so it reads as one word.
  c.draw(42, 10, "VOS", kNameAttr);
  c.draw(44, 11, "KEL", kNameAttr);
  c.draw(46, 12, "LARD", kNameAttr);
  c.text(42, 13, "Software", kNameAttr);
}

constexpr std::array<uint8_t, 4001> build_bye_bye() {
  Canvas c;
  draw_surroundings(c);
  draw_panel_texts(c);
  draw_logo(c);
  return c.bytes();
}

}  // namespace

constexpr std::array<uint8_t, 4001> BYE_BYE = build_bye_bye();

}  // namespace quindora
