// Screen images: rectangles of cells, each a CP437 character and an attribute, painted
// onto the screen in one puttext. Each image is drawn in its source as a picture: a row of
// glyphs and a row of ink symbols for every row of cells, each symbol naming the colours
// of the cell above it in kInkPalette.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "console/console.h"
#include "console/screen.h"

namespace quindora {

template <int Width, int Height>
class Image {
 public:
  static constexpr int kWidth = Width;
  static constexpr int kHeight = Height;

  // 1-based within the image, column first.
  constexpr Cell at(int x, int y) const {
    const size_t i = index(x, y);
    return Cell{bytes_[i], bytes_[i + 1]};
  }
  constexpr void put(int x, int y, Cell cell) {
    const size_t i = index(x, y);
    bytes_[i] = cell.ch;
    bytes_[i + 1] = cell.attr;
  }

  // The cells as puttext takes them: (character, attribute) pairs, row by row, and one zero
  // byte behind them.
  const uint8_t* bytes() const { return bytes_.data(); }

 private:
  static constexpr size_t index(int x, int y) {
    return (static_cast<size_t>(y - 1) * Width + static_cast<size_t>(x - 1)) * 2;
  }

  std::array<uint8_t, static_cast<size_t>(Width) * Height * 2 + 1> bytes_{};
};

using FullScreenImage = Image<kColumns, kRows>;

// Paints `image` with its top-left corner at screen column `left`, row `top`.
template <int Width, int Height>
void put_image(Console& con, int left, int top, const Image<Width, Height>& image) {
  con.puttext(left, top, left + Width - 1, top + Height - 1, image.bytes());
}

// The inks of the pictures: each stands for one pair of colours.
struct Ink {
  char symbol;
  uint8_t attr;
};

constexpr Ink kInkPalette[] = {
    // On black.
    {'.', attr_of(kBlue, kBlack)},
    {'~', attr_of(kMagenta, kBlack)},
    {':', attr_of(kDarkGrey, kBlack)},
    {'=', attr_of(kBrown, kBlack)},
    {'-', attr_of(kCyan, kBlack)},
    {'+', attr_of(kRed, kBlack)},
    {'*', attr_of(kLightBlue, kBlack)},
    {';', attr_of(kLightGrey, kBlack)},
    {',', attr_of(kGreen, kBlack)},
    {'\'', attr_of(kWhite, kBlack)},
    // On brown, the start screen's frame and the usage screen's plate.
    {'#', attr_of(kBlue, kBrown)},
    {'%', attr_of(kMagenta, kBrown)},
    {'&', attr_of(kRed, kBrown)},
    {'$', attr_of(kCyan, kBrown)},
    {'!', attr_of(kYellow, kBrown)},
    {'@', attr_of(kLightGrey, kBrown)},
    // The usage screen's outer bands and its text bands.
    {'[', attr_of(kLightBlue, kBlue)},
    {']', attr_of(kBlack, kBlue)},
    {'^', attr_of(kWhite, kRed)},
    {'/', attr_of(kYellow, kRed)},
    {'?', attr_of(kBlue, kCyan)},
    {'"', attr_of(kRed, kLightGrey)},
};

namespace image_detail {

// The CP437 code of a glyph the pictures use: printable ASCII stands for itself, and the
// shades, the box-drawing pieces, the sun and the filled square for their codes. Any other
// character stops the compilation, since a constant expression cannot throw.
constexpr uint8_t glyph_code(char32_t glyph) {
  if (glyph >= 0x20 && glyph < 0x7F) return static_cast<uint8_t>(glyph);
  constexpr struct {
    char32_t glyph;
    uint8_t code;
  } kGlyphs[] = {
      {U'░', 0xB0}, {U'▒', 0xB1}, {U'▓', 0xB2}, {U'☼', 0x0F}, {U'■', 0xFE}, {U'═', 0xCD},
      {U'║', 0xBA}, {U'╔', 0xC9}, {U'╗', 0xBB}, {U'╚', 0xC8}, {U'╝', 0xBC}, {U'╦', 0xCB},
      {U'╩', 0xCA}, {U'╠', 0xCC}, {U'╣', 0xB9}, {U'│', 0xB3}, {U'╒', 0xD5}, {U'╕', 0xB8},
      {U'╘', 0xD4}, {U'╛', 0xBE}, {U'╡', 0xB5}, {U'╞', 0xC6}, {U'╤', 0xD1}, {U'╧', 0xCF},
  };
  const auto* found = std::find_if(std::begin(kGlyphs), std::end(kGlyphs),
                                   [glyph](const auto& g) { return g.glyph == glyph; });
  if (found == std::end(kGlyphs)) throw "a picture uses a glyph outside the set the screens draw";
  return found->code;
}

constexpr uint8_t ink_attr(char symbol) {
  const auto* found = std::find_if(std::begin(kInkPalette), std::end(kInkPalette),
                                   [symbol](const Ink& ink) { return ink.symbol == symbol; });
  if (found == std::end(kInkPalette)) throw "a picture uses a symbol that names no ink";
  return found->attr;
}

// The rows of a picture: lines apart by line feeds, a line feed before the first one and
// behind the last one left out (so that a raw string can start and end on lines of its
// own). Each row must be `width` characters long and there must be `height` of them.
template <typename Char>
constexpr std::array<std::basic_string_view<Char>, kRows> picture_rows(
    std::basic_string_view<Char> text, int width, int height) {
  if (height > kRows) throw "a picture taller than the screen";
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::array<std::basic_string_view<Char>, kRows> rows{};
  for (int y = 0; y < height; ++y) {
    const size_t end = std::min(text.find(Char{'\n'}), text.size());
    rows[static_cast<size_t>(y)] = text.substr(0, end);
    if (end != static_cast<size_t>(width)) throw "a picture row is not as wide as its image";
    if (y + 1 < height && end == text.size()) throw "a picture has fewer rows than its image";
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  if (!text.empty()) throw "a picture has more rows than its image";
  return rows;
}

}  // namespace image_detail

// The image that `glyphs` and `inks` draw, row by row: the cell at column x of row y shows
// the x-th glyph of the y-th row of glyphs in the ink of the x-th symbol of the y-th row of
// inks.
template <int Width, int Height>
constexpr Image<Width, Height> picture(std::u32string_view glyphs, std::string_view inks) {
  const auto glyph_rows = image_detail::picture_rows(glyphs, Width, Height);
  const auto ink_rows = image_detail::picture_rows(inks, Width, Height);
  Image<Width, Height> image;
  for (int y = 1; y <= Height; ++y) {
    for (int x = 1; x <= Width; ++x) {
      const auto row = static_cast<size_t>(y - 1);
      const auto column = static_cast<size_t>(x - 1);
      image.put(x, y,
                Cell{image_detail::glyph_code(glyph_rows[row][column]),
                     image_detail::ink_attr(ink_rows[row][column])});
    }
  }
  return image;
}

}  // namespace quindora
