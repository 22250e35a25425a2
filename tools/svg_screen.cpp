#include "svg_screen.h"

#include <array>
#include <bitset>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "console/cp437.h"

namespace quindora {

namespace {

constexpr int kWidth = kSvgCellWidth;
constexpr int kHeight = kSvgCellHeight;

// The text's baseline in its cell, and a font size whose monospace advance fits a cell.
constexpr int kBaseline = 15;
constexpr int kFontSize = 16;
constexpr std::string_view kFontFamily =
    "'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace";

constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kDarkShade = 0xB2;
constexpr uint8_t kFirstBox = 0xB3;
constexpr uint8_t kLastBox = 0xDA;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kUpperHalf = 0xDF;

// ` name="value"`, for values that need no escaping.
std::string attr(std::string_view name, std::string_view value) {
  std::string out = " ";
  out.append(name).append("=\"").append(value).append("\"");
  return out;
}

std::string attr(std::string_view name, int value) {
  return attr(name, std::to_string(value));
}

// ---------------------------------------------------------------------------------------
// Shapes

// The arms of a box-drawing character: 0 none, 1 single line, 2 double line.
struct Arms {
  int up, down, left, right;
};

// Arms of 0xB3 to 0xDA, written up, down, left, right.
constexpr std::array<const char*, kLastBox - kFirstBox + 1> kBoxArms = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",  // B3-BC
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",  // BD-C6
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",  // C7-D0
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",  // D1-DA
};

Arms box_arms(uint8_t code) {
  const char* a = kBoxArms[code - kFirstBox];
  return Arms{a[0] - '0', a[1] - '0', a[2] - '0', a[3] - '0'};
}

constexpr int kMidX = kWidth / 2;
constexpr int kMidY = kHeight / 2;
constexpr int kStroke = 2;
constexpr int kHalfStroke = kStroke / 2;
constexpr int kGap = 3;  // a double line's two strokes lie this far either side of the middle

// How far past the middle of the cell a stroke runs, from its own edge towards the other.
// Double strokes stop at the crossing arm's stroke on their own side, or run on to its far
// stroke to turn a corner; a single stroke stops at a double line crossing it, or runs to
// the far stroke of a double corner. Each stroke also runs half its width further, so that
// strokes meeting at right angles leave no notch.
int double_reach(int near_side, int far_side) {
  if (near_side == 2) return -kGap + kHalfStroke;
  if (far_side == 2) return kGap + kHalfStroke;
  return kHalfStroke;
}

int single_reach(int side_a, int side_b, int opposite) {
  if (opposite != 0) return kHalfStroke;
  if (side_a == 2 && side_b == 2) return -kGap + kHalfStroke;
  if (side_a == 2 || side_b == 2) return kGap + kHalfStroke;
  return kHalfStroke;
}

struct Box {
  int x, y, w, h;
};

void add_rect(std::string& out, const Box& b) {
  out +=
      "<rect" + attr("x", b.x) + attr("y", b.y) + attr("width", b.w) + attr("height", b.h) + "/>";
}

// Strokes of one horizontal arm; `towards` is -1 for the left arm, +1 for the right one.
void horizontal_arm(std::string& out, const Arms& a, int weight, int towards) {
  const int opposite = towards < 0 ? a.right : a.left;
  auto stroke = [&](int offset, int reach) {
    const int y = kMidY + offset - kHalfStroke;
    if (towards < 0) {
      add_rect(out, {0, y, kMidX + reach, kStroke});
    } else {
      add_rect(out, {kMidX - reach, y, kWidth - (kMidX - reach), kStroke});
    }
  };
  if (weight == 1) {
    stroke(0, single_reach(a.up, a.down, opposite));
  } else if (weight == 2) {
    stroke(-kGap, double_reach(a.up, a.down));
    stroke(kGap, double_reach(a.down, a.up));
  }
}

// Strokes of one vertical arm; `towards` is -1 for the upper arm, +1 for the lower one.
void vertical_arm(std::string& out, const Arms& a, int weight, int towards) {
  const int opposite = towards < 0 ? a.down : a.up;
  auto stroke = [&](int offset, int reach) {
    const int x = kMidX + offset - kHalfStroke;
    if (towards < 0) {
      add_rect(out, {x, 0, kStroke, kMidY + reach});
    } else {
      add_rect(out, {x, kMidY - reach, kStroke, kHeight - (kMidY - reach)});
    }
  };
  if (weight == 1) {
    stroke(0, single_reach(a.left, a.right, opposite));
  } else if (weight == 2) {
    stroke(-kGap, double_reach(a.left, a.right));
    stroke(kGap, double_reach(a.right, a.left));
  }
}

void box_shape(std::string& out, uint8_t code) {
  const Arms a = box_arms(code);
  horizontal_arm(out, a, a.left, -1);
  horizontal_arm(out, a, a.right, 1);
  vertical_arm(out, a, a.up, -1);
  vertical_arm(out, a, a.down, 1);
}

// The three shades as dot patterns of a quarter, a half and three quarters of the cell.
// Their periods divide the cell, so neighbouring cells continue the pattern seamlessly.
bool light_dot(int x, int y) {
  return (y % 4 == 0 && x % 2 == 0) || (y % 4 == 2 && x % 2 == 1);
}

bool shade_dot(uint8_t code, int x, int y) {
  switch (code) {
    case 0xB0:
      return light_dot(x, y);
    case 0xB1:
      return (x + y) % 2 == 0;
    default:
      return !light_dot(x, y);
  }
}

// One rectangle per run of dots in a row.
void shade_shape(std::string& out, uint8_t code) {
  for (int y = 0; y < kHeight; ++y) {
    int x = 0;
    while (x < kWidth) {
      if (!shade_dot(code, x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < kWidth && shade_dot(code, x, y)) ++x;
      add_rect(out, {start, y, x - start, 1});
    }
  }
}

void block_shape(std::string& out, uint8_t code) {
  switch (code) {
    case 0xDB:
      return add_rect(out, {0, 0, kWidth, kHeight});
    case 0xDC:
      return add_rect(out, {0, kMidY, kWidth, kHeight - kMidY});
    case 0xDD:
      return add_rect(out, {0, 0, kMidX, kHeight});
    case 0xDE:
      return add_rect(out, {kMidX, 0, kWidth - kMidX, kHeight});
    default:
      return add_rect(out, {0, 0, kWidth, kMidY});
  }
}

void shape(std::string& out, uint8_t code) {
  if (code <= kDarkShade) {
    shade_shape(out, code);
  } else if (code <= kLastBox) {
    box_shape(out, code);
  } else {
    block_shape(out, code);
  }
}

// ---------------------------------------------------------------------------------------
// Writing

void append_escaped(std::string& out, char32_t ch) {
  switch (ch) {
    case U'&':
      out += "&amp;";
      return;
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    case U'"':
      out += "&quot;";
      return;
    default:
      append_utf8(out, ch);
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&' || c == '<' || c == '>' || c == '"') {
      append_escaped(out, static_cast<char32_t>(c));
    } else {
      out += c;
    }
  }
  return out;
}

void write_defs(std::string& out, const Screen& screen) {
  std::bitset<256> used;
  for (const Cell& c : screen.cells)
    if (drawn_as_shape(c.ch)) used.set(c.ch);
  if (used.none()) return;
  out += "<defs>\n";
  for (int code = 0; code < 256; ++code) {
    if (!used.test(static_cast<size_t>(code))) continue;
    out += "<g" + attr("id", shape_id(static_cast<uint8_t>(code))) + ">";
    shape(out, static_cast<uint8_t>(code));
    out += "</g>\n";
  }
  out += "</defs>\n";
}

std::string fore_rgb(const Cell& cell) {
  return vga_rgb(shown_colours(cell.attr).fore);
}

// Backgrounds: one rectangle per run of equal colour in a row, so each cell is painted once.
void write_backgrounds(std::string& out, const Screen& screen) {
  for (int y = 1; y <= kRows; ++y) {
    int x = 1;
    while (x <= kColumns) {
      const int back = shown_colours(screen.at(x, y).attr).back;
      const int start = x;
      while (x <= kColumns && shown_colours(screen.at(x, y).attr).back == back) ++x;
      out += "<rect" + attr("x", (start - 1) * kWidth) + attr("y", (y - 1) * kHeight) +
             attr("width", (x - start) * kWidth) + attr("height", kHeight) +
             attr("fill", vga_rgb(back)) + "/>\n";
    }
  }
}

enum class Kind { kNothing, kShape, kText };

Kind kind_of(uint8_t code) {
  if (shows_blank(code)) return Kind::kNothing;
  return drawn_as_shape(code) ? Kind::kShape : Kind::kText;
}

// The end of the run from `start` on in row `y` whose cells share a kind and a text colour.
int run_end(const Screen& screen, int y, int start) {
  const Cell& first = screen.at(start, y);
  const Kind kind = kind_of(first.ch);
  const int fore = shown_colours(first.attr).fore;
  int x = start + 1;
  while (x <= kColumns && kind_of(screen.at(x, y).ch) == kind &&
         shown_colours(screen.at(x, y).attr).fore == fore)
    ++x;
  return x;
}

void write_shape_run(std::string& out, const Screen& screen, int y, int from, int to) {
  out += "<g" + attr("fill", fore_rgb(screen.at(from, y))) + ">";
  for (int x = from; x < to; ++x) {
    out += "<use" + attr("xlink:href", "#" + shape_id(screen.at(x, y).ch)) +
           attr("x", (x - 1) * kWidth) + attr("y", (y - 1) * kHeight) + "/>";
  }
  out += "</g>\n";
}

// Every glyph gets its own x, so the text keeps to its cells in any monospace font.
void write_text_run(std::string& out, const Screen& screen, int y, int from, int to) {
  std::string xs;
  for (int x = from; x < to; ++x) {
    if (x > from) xs += ' ';
    xs += std::to_string((x - 1) * kWidth);
  }
  out += "<text" + attr("x", xs) + attr("y", (y - 1) * kHeight + kBaseline) +
         attr("fill", fore_rgb(screen.at(from, y))) + ">";
  for (int x = from; x < to; ++x) append_escaped(out, cp437_to_unicode(screen.at(x, y).ch));
  out += "</text>\n";
}

void write_glyphs(std::string& out, const Screen& screen) {
  out += "<g" + attr("font-family", escaped(kFontFamily)) + attr("font-size", kFontSize) + ">\n";
  for (int y = 1; y <= kRows; ++y) {
    int x = 1;
    while (x <= kColumns) {
      const int end = run_end(screen, y, x);
      const Kind kind = kind_of(screen.at(x, y).ch);
      if (kind == Kind::kShape) write_shape_run(out, screen, y, x, end);
      if (kind == Kind::kText) write_text_run(out, screen, y, x, end);
      x = end;
    }
  }
  out += "</g>\n";
}

// The PC's cursor: a thin bar near the foot of its cell, in the cell's text colour.
constexpr int kCursorHeight = 2;
constexpr int kCursorLift = 2;

void write_cursor(std::string& out, const Screen& screen, const SvgCursor& cursor) {
  if (cursor.x < 1 || cursor.x > kColumns || cursor.y < 1 || cursor.y > kRows) return;
  out += "<rect" + attr("id", "cursor") + attr("x", (cursor.x - 1) * kWidth) +
         attr("y", cursor.y * kHeight - kCursorLift - kCursorHeight) + attr("width", kWidth) +
         attr("height", kCursorHeight) + attr("fill", fore_rgb(screen.at(cursor.x, cursor.y))) +
         "/>\n";
}

}  // namespace

std::string vga_rgb(int colour) {
  return kPalette[static_cast<size_t>(colour & 15)];
}

ShownColours shown_colours(uint8_t attr) {
  if ((attr & kTerminalDefaultBit) != 0) return ShownColours{kLightGrey, kBlack};
  return ShownColours{attr & 15, (attr >> 4) & 7};
}

bool shows_blank(uint8_t code) {
  return code == ' ' || code == 0x00 || code == 0xFF;
}

bool drawn_as_shape(uint8_t code) {
  return code >= kLightShade && code <= kUpperHalf;
}

std::string shape_id(uint8_t code) {
  char id[8];
  std::snprintf(id, sizeof id, "g-%02x", code);
  return id;
}

std::string screen_to_svg(const Screen& screen, const SvgOptions& options) {
  const int width = kColumns * kWidth;
  const int height = kRows * kHeight;
  std::string out;
  out.reserve(size_t{256} * 1024);
  out += R"(<?xml version="1.0" encoding="UTF-8"?>)";
  out += "\n<svg" + attr("xmlns", "http://www.w3.org/2000/svg") +
         attr("xmlns:xlink", "http://www.w3.org/1999/xlink") + attr("width", width) +
         attr("height", height) +
         attr("viewBox", "0 0 " + std::to_string(width) + " " + std::to_string(height)) +
         attr("shape-rendering", "crispEdges") + ">\n";
  if (!options.title.empty()) out += "<title>" + escaped(options.title) + "</title>\n";
  write_defs(out, screen);
  write_backgrounds(out, screen);
  write_glyphs(out, screen);
  if (options.cursor) write_cursor(out, screen, *options.cursor);
  out += "</svg>\n";
  return out;
}

bool write_screen_svg(const std::string& path, const Screen& screen, const SvgOptions& options) {
  const std::string svg = screen_to_svg(screen, options);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
  file.close();
  return !file.fail();
}

}  // namespace quindora
