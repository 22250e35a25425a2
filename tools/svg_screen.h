// Pictures of the text screen: an 80x25 Screen written as an SVG of fixed-size cells in
// the 16 VGA colours, so that the README shows exactly what the program paints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.h"

namespace quindora {

// One cell in picture units. 10x20 keeps today's terminal proportions and whole-unit
// coordinates for every line of the box-drawing characters.
constexpr int kSvgCellWidth = 10;
constexpr int kSvgCellHeight = 20;

struct SvgCursor {
  int x;  // screen column, 1-based
  int y;  // screen row, 1-based
};

struct SvgOptions {
  std::string title;                // <title> of the picture, for readers that cannot see it
  std::optional<SvgCursor> cursor;  // drawn as the PC's underline cursor when set
};

// "#RRGGBB" of a PC colour number, 0 to 15, as a VGA shows it.
std::string vga_rgb(int colour);

struct ShownColours {
  int fore;
  int back;
};

// The colours a cell shows. The terminal's default pen (bit 7) is pictured as the PC's
// light grey on black.
ShownColours shown_colours(uint8_t attr);

// Cells that show nothing but their background: the blank, 0 and the hard blank 0xFF.
bool shows_blank(uint8_t code);

// Shades, blocks and box lines are drawn as shapes so that they fill their cell and join
// their neighbours whatever font the viewer has; every other glyph is text.
bool drawn_as_shape(uint8_t code);

// The id of the shape drawn for `code` in the picture's <defs>, e.g. "g-b0".
std::string shape_id(uint8_t code);

std::string screen_to_svg(const Screen& screen, const SvgOptions& options = {});

// Writes the picture to `path`; false when the file could not be written whole.
bool write_screen_svg(const std::string& path, const Screen& screen,
                      const SvgOptions& options = {});

}  // namespace quindora
