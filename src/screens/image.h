// Screen images: rectangles of cells, each a CP437 character and an attribute, painted
// onto the screen in one puttext. Each image is drawn in its source as a picture: one row
// of glyphs and one row of ink letters for every row of cells, and a legend that names the
// attribute each ink letter stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

// An ink letter of a picture and the attribute it stands for.
struct Ink {
  char letter;
  uint8_t attr;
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
  for (const auto& g : kGlyphs)
    if (g.glyph == glyph) return g.code;
  throw "a picture uses a glyph outside the set the screens draw with";
}

constexpr uint8_t ink_attr(char letter, std::span<const Ink> legend) {
  for (const Ink& ink : legend)
    if (ink.letter == letter) return ink.attr;
  throw "a picture uses an ink letter its legend does not name";
}

}  // namespace image_detail

// The image that `glyphs` and `inks` draw, row by row: the cell at column x of row y shows
// glyphs[y - 1][x - 1] in the attribute that the legend gives inks[y - 1][x - 1].
template <int Width, int Height>
constexpr Image<Width, Height> picture(const std::array<std::u32string_view, Height>& glyphs,
                                       const std::array<std::string_view, Height>& inks,
                                       std::span<const Ink> legend) {
  Image<Width, Height> image;
  for (int y = 1; y <= Height; ++y) {
    const std::u32string_view glyph_row = glyphs[static_cast<size_t>(y - 1)];
    const std::string_view ink_row = inks[static_cast<size_t>(y - 1)];
    if (glyph_row.size() != Width || ink_row.size() != Width)
      throw "a picture row is not as wide as its image";
    for (int x = 1; x <= Width; ++x) {
      const auto i = static_cast<size_t>(x - 1);
      image.put(
          x, y,
          Cell{image_detail::glyph_code(glyph_row[i]), image_detail::ink_attr(ink_row[i], legend)});
    }
  }
  return image;
}

}  // namespace quindora
