// The screen pictures: a small reader takes a written SVG apart again and says what each
// cell shows, so the checks hold whatever way the writer groups its runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/screen.h"
#include "svg_screen.h"

namespace quindora {
namespace {

constexpr int kW = kSvgCellWidth;
constexpr int kH = kSvgCellHeight;

// ---------------------------------------------------------------------------------------
// Reading a picture back

struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string fill;  // its own fill, or the nearest ancestor's
  std::string def;   // id of the enclosing drawing in <defs>, if any
  bool in_defs = false;
  std::string text;  // the content of a <text>, entities resolved
};

struct Picture {
  std::string root;  // the outer element's name
  std::map<std::string, std::string> root_attrs;
  std::vector<Element> elements;
};

std::string decode_entities(const std::string& raw) {
  static const std::map<std::string, std::string> kEntities = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const size_t semi = raw.find(';', i);
    const auto it = semi == std::string::npos ? kEntities.end()
                                              : kEntities.find(raw.substr(i + 1, semi - i - 1));
    if (it == kEntities.end()) {
      ADD_FAILURE() << "bare '&' in content: " << raw;
      return out;
    }
    out += it->second;
    i = semi;
  }
  return out;
}

// An element whose end tag is still to come.
struct OpenTag {
  std::string name;
  std::string fill;
  std::string def;
  bool in_defs;
  size_t element;  // index in Picture::elements
};

// The element a start tag opens, with what it inherits from the element around it.
Element start_tag(const std::string& tag, const OpenTag* parent) {
  Element e;
  size_t pos = tag.find_first_of(" \n");
  e.name = tag.substr(0, pos);
  // name="value" pairs separated by blanks.
  while (pos < tag.size()) {
    const size_t name_at = tag.find_first_not_of(" \n", pos);
    if (name_at == std::string::npos) break;
    const size_t eq = tag.find('=', name_at);
    const size_t close = eq == std::string::npos ? eq : tag.find('"', eq + 2);
    if (close == std::string::npos || tag[eq + 1] != '"') {
      ADD_FAILURE() << "malformed attributes in <" << tag << ">";
      break;
    }
    e.attrs[tag.substr(name_at, eq - name_at)] =
        decode_entities(tag.substr(eq + 2, close - eq - 2));
    pos = close + 1;
  }
  e.fill = e.attrs.count("fill") ? e.attrs["fill"] : parent ? parent->fill : "";
  e.in_defs = (parent && parent->in_defs) || e.name == "defs";
  e.def = parent ? parent->def : "";
  if (e.in_defs && e.name == "g" && e.attrs.count("id")) e.def = e.attrs["id"];
  return e;
}

// A reader for the subset of XML the writer uses; it fails the test on tags that do not
// nest, bare ampersands, stray text and repeated ids.
Picture read_picture(const std::string& svg) {
  Picture pic;
  std::vector<OpenTag> stack;
  std::set<std::string> ids;
  size_t pos = 0;
  while (pos < svg.size()) {
    const size_t lt = svg.find('<', pos);
    const std::string content = svg.substr(pos, lt == std::string::npos ? lt : lt - pos);
    const OpenTag* top = stack.empty() ? nullptr : &stack.back();
    if (top != nullptr) {
      Element& e = pic.elements[top->element];
      if (e.name == "text" || e.name == "title") e.text += decode_entities(content);
    } else if (content.find_first_not_of(" \n") != std::string::npos) {
      ADD_FAILURE() << "stray content: " << content;
    }
    if (lt == std::string::npos) break;
    const size_t gt = svg.find('>', lt);
    if (gt == std::string::npos) {
      ADD_FAILURE() << "unterminated tag";
      break;
    }
    std::string tag = svg.substr(lt + 1, gt - lt - 1);
    pos = gt + 1;
    if (tag.starts_with("?")) continue;  // the XML declaration
    if (tag.starts_with("/")) {
      if (top == nullptr || top->name != tag.substr(1)) {
        ADD_FAILURE() << "<" << tag << "> closes " << (top ? top->name : "nothing");
        return pic;
      }
      stack.pop_back();
      continue;
    }
    const bool self_closing = tag.ends_with("/");
    if (self_closing) tag.pop_back();
    const Element e = start_tag(tag, top);
    if (e.attrs.count("id") && !ids.insert(e.attrs.at("id")).second)
      ADD_FAILURE() << "duplicate id " << e.attrs.at("id");
    if (top == nullptr) {
      if (!pic.root.empty()) ADD_FAILURE() << "second root element " << e.name;
      pic.root = e.name;
      pic.root_attrs = e.attrs;
    }
    pic.elements.push_back(e);
    if (!self_closing)
      stack.push_back(OpenTag{e.name, e.fill, e.def, e.in_defs, pic.elements.size() - 1});
  }
  if (!stack.empty()) ADD_FAILURE() << "<" << stack.back().name << "> is never closed";
  return pic;
}

int attr_int(const Element& e, const std::string& name) {
  return std::stoi(e.attrs.at(name));
}

std::vector<int> attr_ints(const Element& e, const std::string& name) {
  std::vector<int> out;
  std::istringstream in(e.attrs.at(name));
  for (int v; in >> v;) out.push_back(v);
  return out;
}

std::u32string utf8_to_u32(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += static_cast<size_t>(len);
  }
  return out;
}

// What one cell of a picture shows.
struct Shown {
  std::string back;
  int back_paints = 0;
  std::string glyph;  // "shape:<id>", "text:<character>", or empty for nothing
  std::string fore;
  int glyph_paints = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{back " << s.back << " x" << s.back_paints << ", glyph '" << s.glyph << "' in " << s.fore
      << " x" << s.glyph_paints << "}";
}

using Cells = std::array<Shown, size_t{kColumns} * kRows>;

// Cells by 1-based column and row.
size_t index_of(int x, int y) {
  return static_cast<size_t>(y - 1) * kColumns + static_cast<size_t>(x - 1);
}

Shown& cell_at(Cells& cells, int px, int py) {
  const int x = px / kW, y = py / kH;
  EXPECT_TRUE(x >= 0 && x < kColumns && y >= 0 && y < kRows) << px << "," << py;
  return cells[index_of(std::clamp(x, 0, kColumns - 1) + 1, std::clamp(y, 0, kRows - 1) + 1)];
}

Cells cells_of(const Picture& pic) {
  Cells cells{};
  for (const Element& e : pic.elements) {
    if (e.in_defs) continue;
    if (e.name == "rect" && !e.attrs.count("id")) {
      const int x = attr_int(e, "x"), y = attr_int(e, "y");
      const int w = attr_int(e, "width"), h = attr_int(e, "height");
      EXPECT_TRUE(x % kW == 0 && y % kH == 0 && w % kW == 0 && h == kH)
          << "background off the cell grid at " << x << "," << y;
      for (int cx = x; cx < x + w; cx += kW) {
        Shown& s = cell_at(cells, cx, y);
        s.back = e.fill;
        ++s.back_paints;
      }
    } else if (e.name == "use") {
      const int x = attr_int(e, "x"), y = attr_int(e, "y");
      EXPECT_TRUE(x % kW == 0 && y % kH == 0) << "shape off the cell grid at " << x << "," << y;
      Shown& s = cell_at(cells, x, y);
      s.glyph = "shape:" + e.attrs.at("xlink:href").substr(1);
      s.fore = e.fill;
      ++s.glyph_paints;
    } else if (e.name == "text") {
      const std::vector<int> xs = attr_ints(e, "x");
      const std::u32string chars = utf8_to_u32(e.text);
      EXPECT_EQ(xs.size(), chars.size()) << "one x for each glyph: " << e.text;
      for (size_t i = 0; i < std::min(xs.size(), chars.size()); ++i) {
        EXPECT_EQ(xs[i] % kW, 0) << "glyph off the cell grid";
        Shown& s = cell_at(cells, xs[i], attr_int(e, "y"));
        s.glyph.clear();
        append_utf8(s.glyph, chars[i]);
        s.glyph = "text:" + s.glyph;
        s.fore = e.fill;
        ++s.glyph_paints;
      }
    }
  }
  return cells;
}

const Shown& shown(const Cells& cells, int x, int y) {
  return cells[index_of(x, y)];
}

// ---------------------------------------------------------------------------------------
// Cells and colours

const std::array<const char*, 16> kVga = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

TEST(SvgColours, PcColourNumbersGiveTheVgaPalette) {
  // PC order, not ANSI order: 1 is blue and 4 red, and 6 is brown rather than dark yellow.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(vga_rgb(c), kVga[static_cast<size_t>(c)]) << c;
}

TEST(SvgColours, AttributeSplitsIntoTextAndBackground) {
  struct Case {
    uint8_t attr;
    int fore, back;
  };
  for (const Case& c :
       {Case{0x4E, kYellow, kRed}, Case{0x19, kLightBlue, kBlue}, Case{0x07, kLightGrey, kBlack},
        Case{0x7F, kWhite, kLightGrey}, Case{kStartAttr, kLightGrey, kBlack},
        Case{kTerminalDefaultBit | 0x4E, kLightGrey, kBlack}}) {
    const ShownColours s = shown_colours(c.attr);
    EXPECT_EQ(s.fore, c.fore) << int{c.attr};
    EXPECT_EQ(s.back, c.back) << int{c.attr};
  }
}

// A few cells whose picture is written out by hand, on a screen left at the terminal's pen.
TEST(SvgCells, NamedCellsShowTheirGlyphAndColours) {
  Screen screen;
  struct Case {
    int x, y;
    uint8_t ch, attr;
    Shown want;
  };
  const std::vector<Case> cases = {
      {1, 1, 'Q', 0x4E, {"#AA0000", 1, "text:Q", "#FFFF55", 1}},
      {80, 25, '&', kStartAttr, {"#000000", 1, "text:&", "#AAAAAA", 1}},
      {2, 1, '<', 0x4E, {"#AA0000", 1, "text:<", "#FFFF55", 1}},
      {3, 1, '"', 0x4E, {"#AA0000", 1, "text:\"", "#FFFF55", 1}},
      {40, 13, 0xB0, 0x19, {"#0000AA", 1, "shape:" + shape_id(0xB0), "#5555FF", 1}},
      {41, 13, 0xCD, 0x64, {"#AA5500", 1, "shape:" + shape_id(0xCD), "#AA0000", 1}},
      {10, 5, 0x01, 0x02, {"#000000", 1, "text:\u263A", "#00AA00", 1}},
      {11, 5, 0x82, 0x02, {"#000000", 1, "text:\u00E9", "#00AA00", 1}},
      {12, 5, 0x0F, 0x63, {"#AA5500", 1, "text:\u263C", "#00AAAA", 1}},
      {13, 5, 0x00, 0x4F, {"#AA0000", 1, "", "", 0}},
      {14, 5, 0xFF, 0x4F, {"#AA0000", 1, "", "", 0}},
      {15, 5, ' ', 0x1F, {"#0000AA", 1, "", "", 0}},
  };
  for (const Case& c : cases) screen.at(c.x, c.y) = Cell{c.ch, c.attr};
  const Cells cells = cells_of(read_picture(screen_to_svg(screen)));
  for (const Case& c : cases) EXPECT_EQ(shown(cells, c.x, c.y), c.want) << c.x << "," << c.y;
  EXPECT_EQ(shown(cells, 50, 20), (Shown{"#000000", 1, "", "", 0})) << "untouched cell";
}

// Every code in every attribute, scattered over the screen from a fixed seed: each cell is
// painted exactly once and shows what the screen holds.
TEST(SvgCells, EveryCellOfAScatteredScreenReadsBack) {
  Screen screen;
  std::mt19937 rng(8);
  for (size_t i = 0; i < screen.cells.size(); ++i) {
    // Runs of a repeated attribute, as real screens have, broken up at random.
    const uint8_t attr = rng() % 7 == 0 ? kStartAttr : static_cast<uint8_t>(rng() % 128);
    screen.cells[i] = Cell{static_cast<uint8_t>(i % 256),
                           i > 0 && rng() % 3 == 0 ? screen.cells[i - 1].attr : attr};
  }
  const Cells cells = cells_of(read_picture(screen_to_svg(screen)));
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const Cell& c = screen.at(x, y);
      const ShownColours colours = shown_colours(c.attr);
      Shown want{kVga[static_cast<size_t>(colours.back)], 1, "", "", 0};
      if (!shows_blank(c.ch)) {
        want.fore = kVga[static_cast<size_t>(colours.fore)];
        want.glyph_paints = 1;
        if (drawn_as_shape(c.ch)) {
          want.glyph = "shape:" + shape_id(c.ch);
        } else {
          append_utf8(want.glyph, cp437_to_unicode(c.ch));
          want.glyph = "text:" + want.glyph;
        }
      }
      ASSERT_EQ(shown(cells, x, y), want) << "cell " << x << "," << y << " code " << int{c.ch};
    }
  }
}

TEST(SvgCells, ShadesBlocksAndBoxLinesAreTheShapes) {
  for (int code = 0; code < 256; ++code) {
    const bool shape = code >= 0xB0 && code <= 0xDF;
    EXPECT_EQ(drawn_as_shape(static_cast<uint8_t>(code)), shape) << code;
  }
}

// ---------------------------------------------------------------------------------------
// The document

TEST(SvgDocument, SizeTitleAndCursor) {
  Screen screen;
  screen.at(7, 3) = Cell{'x', 0x1E};
  SvgOptions options;
  options.title = "Start <screen> & \"dialog\"";
  options.cursor = SvgCursor{7, 3};
  const Picture pic = read_picture(screen_to_svg(screen, options));
  EXPECT_EQ(pic.root, "svg");
  EXPECT_EQ(pic.root_attrs.at("width"), std::to_string(80 * kW));
  EXPECT_EQ(pic.root_attrs.at("height"), std::to_string(25 * kH));
  EXPECT_EQ(pic.root_attrs.at("viewBox"),
            "0 0 " + std::to_string(80 * kW) + " " + std::to_string(25 * kH));
  std::vector<const Element*> titles, cursors;
  for (const Element& e : pic.elements) {
    if (e.name == "title") titles.push_back(&e);
    if (e.attrs.count("id") && e.attrs.at("id") == "cursor") cursors.push_back(&e);
  }
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->text, options.title);
  ASSERT_EQ(cursors.size(), 1u);
  const Element& cursor = *cursors[0];
  // Inside the cell at column 7, row 3, in its text colour, and low in the cell.
  EXPECT_EQ(attr_int(cursor, "x"), 6 * kW);
  EXPECT_EQ(attr_int(cursor, "width"), kW);
  EXPECT_GT(attr_int(cursor, "y"), 2 * kH + kH / 2);
  EXPECT_LE(attr_int(cursor, "y") + attr_int(cursor, "height"), 3 * kH);
  EXPECT_EQ(cursor.fill, "#FFFF55");
}

TEST(SvgDocument, NoCursorUnlessAskedOrOnScreen) {
  Screen screen;
  SvgOptions off_screen;
  off_screen.cursor = SvgCursor{81, 1};
  for (const SvgOptions& options : {SvgOptions{}, off_screen}) {
    const std::string svg = screen_to_svg(screen, options);
    EXPECT_EQ(svg.find("cursor"), std::string::npos);
    EXPECT_EQ(svg.find("<title>"), std::string::npos);
  }
}

TEST(SvgDocument, DrawingsAreDefinedOnlyForTheShapesUsed) {
  Screen screen;
  screen.at(1, 1).ch = 0xB1;
  screen.at(2, 1).ch = 0xB1;
  screen.at(3, 1).ch = 0xC9;
  std::set<std::string> defined;
  for (const Element& e : read_picture(screen_to_svg(screen)).elements)
    if (e.in_defs && e.name == "g" && e.attrs.count("id")) defined.insert(e.attrs.at("id"));
  EXPECT_EQ(defined, (std::set<std::string>{shape_id(0xB1), shape_id(0xC9)}));
}

TEST(SvgDocument, WrittenFileHoldsThePicture) {
  Screen screen;
  screen.at(5, 5) = Cell{'Z', 0x2E};
  const std::string path = testing::TempDir() + "svg_test_picture.svg";
  ASSERT_TRUE(write_screen_svg(path, screen));
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, screen_to_svg(screen));
  std::remove(path.c_str());
}

TEST(SvgDocument, WriteFailuresAreReported) {
  Screen screen;
  EXPECT_FALSE(write_screen_svg(testing::TempDir() + "no-such-dir/x.svg", screen));
  // A full device takes the open and fails the write: that must not read as success.
  EXPECT_FALSE(write_screen_svg("/dev/full", screen));
}

// ---------------------------------------------------------------------------------------
// The shapes

using Raster = std::array<std::array<bool, kW>, kH>;

// The drawing of `code` as cell pixels; every rectangle must lie inside the cell, or it
// would paint over the neighbour.
Raster raster_of(uint8_t code) {
  Screen screen;
  screen.at(1, 1).ch = code;
  Raster r{};
  for (const Element& e : read_picture(screen_to_svg(screen)).elements) {
    if (e.def != shape_id(code) || e.name != "rect") continue;
    const int x = attr_int(e, "x"), y = attr_int(e, "y");
    const int w = attr_int(e, "width"), h = attr_int(e, "height");
    EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= kW && y + h <= kH)
        << "code " << int{code} << ": rect " << x << "," << y << " " << w << "x" << h;
    for (int py = std::max(y, 0); py < std::min(y + h, kH); ++py)
      for (int px = std::max(x, 0); px < std::min(x + w, kW); ++px)
        r[static_cast<size_t>(py)][static_cast<size_t>(px)] = true;
  }
  return r;
}

bool on(const Raster& r, int x, int y) {
  return r[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

int coverage(const Raster& r) {
  int n = 0;
  for (const auto& row : r) n += static_cast<int>(std::count(row.begin(), row.end(), true));
  return n;
}

TEST(SvgShapes, ShadesCoverAQuarterAHalfAndThreeQuarters) {
  const int area = kW * kH;
  EXPECT_EQ(coverage(raster_of(0xB0)) * 4, area);
  EXPECT_EQ(coverage(raster_of(0xB1)) * 2, area);
  EXPECT_EQ(coverage(raster_of(0xB2)) * 4, area * 3);
  // Spread over the whole cell, not bunched in one part: every band of four rows holds
  // some dots of it and some background.
  for (uint8_t code : {0xB0, 0xB1, 0xB2}) {
    const Raster r = raster_of(code);
    for (int band = 0; band < kH; band += 4) {
      int dots = 0;
      for (int y = band; y < band + 4; ++y)
        for (int x = 0; x < kW; ++x) dots += on(r, x, y);
      EXPECT_GT(dots, 0) << int{code} << " band " << band;
      EXPECT_LT(dots, 4 * kW) << int{code} << " band " << band;
    }
  }
}

TEST(SvgShapes, BlocksFillTheirPartOfTheCell) {
  struct Case {
    uint8_t code;
    int left, top, right, bottom;  // the part covered, in pixels, right and bottom exclusive
  };
  for (const Case& c :
       {Case{0xDB, 0, 0, kW, kH}, Case{0xDC, 0, kH / 2, kW, kH}, Case{0xDD, 0, 0, kW / 2, kH},
        Case{0xDE, kW / 2, 0, kW, kH}, Case{0xDF, 0, 0, kW, kH / 2}}) {
    const Raster r = raster_of(c.code);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(on(r, x, y), x >= c.left && x < c.right && y >= c.top && y < c.bottom)
            << int{c.code} << " at " << x << "," << y;
  }
}

// Where a drawing touches one edge of its cell, as pixel positions along that edge.
std::vector<int> contacts(const Raster& r, char edge) {
  std::vector<int> out;
  const bool across = edge == 'U' || edge == 'D';
  for (int i = 0; i < (across ? kW : kH); ++i) {
    const bool hit = edge == 'U'   ? on(r, i, 0)
                     : edge == 'D' ? on(r, i, kH - 1)
                     : edge == 'L' ? on(r, 0, i)
                                   : on(r, kW - 1, i);
    if (hit) out.push_back(i);
  }
  return out;
}

int runs(const std::vector<int>& positions) {
  int n = 0;
  for (size_t i = 0; i < positions.size(); ++i) n += i == 0 || positions[i] != positions[i - 1] + 1;
  return n;
}

int components(Raster r) {
  int n = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!on(r, x, y)) continue;
      ++n;
      std::vector<std::pair<int, int>> todo{{x, y}};
      while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        if (px < 0 || py < 0 || px >= kW || py >= kH || !on(r, px, py)) continue;
        r[static_cast<size_t>(py)][static_cast<size_t>(px)] = false;
        todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
      }
    }
  }
  return n;
}

// Each box-drawing character by its glyph, with its arms as Unicode names them (up, down,
// left, right; 1 light, 2 double) and the number of separate strokes it is drawn with
// (a double corner is two nested corners, the double cross four).
struct BoxCase {
  const char* glyph;
  const char* arms;
  int strokes;
};

const BoxCase kBoxes[] = {
    {"│", "1100", 1}, {"┤", "1110", 1}, {"╡", "1120", 1}, {"╢", "2210", 2}, {"╖", "0210", 1},
    {"╕", "0120", 1}, {"╣", "2220", 3}, {"║", "2200", 2}, {"╗", "0220", 2}, {"╝", "2020", 2},
    {"╜", "2010", 1}, {"╛", "1020", 1}, {"┐", "0110", 1}, {"└", "1001", 1}, {"┴", "1011", 1},
    {"┬", "0111", 1}, {"├", "1101", 1}, {"─", "0011", 1}, {"┼", "1111", 1}, {"╞", "1102", 1},
    {"╟", "2201", 2}, {"╚", "2002", 2}, {"╔", "0202", 2}, {"╩", "2022", 3}, {"╦", "0222", 3},
    {"╠", "2202", 3}, {"═", "0022", 2}, {"╬", "2222", 4}, {"╧", "1022", 2}, {"╨", "2011", 1},
    {"╤", "0122", 2}, {"╥", "0211", 1}, {"╙", "2001", 1}, {"╘", "1002", 1}, {"╒", "0102", 1},
    {"╓", "0201", 1}, {"╫", "2211", 1}, {"╪", "1122", 1}, {"┘", "1010", 1}, {"┌", "0101", 1},
};

// Box lines continue from cell to cell: an arm of one weight meets its edge at the same
// places in every character, in as many strokes as its weight, centred on the edge.
TEST(SvgShapes, BoxLinesJoinTheirNeighbours) {
  std::map<std::pair<bool, int>, std::vector<int>> seen;  // (vertical edge, weight) -> contacts
  std::set<int> codes;
  for (const BoxCase& box : kBoxes) {
    const std::optional<std::string> code = utf8_to_cp437(box.glyph);
    ASSERT_TRUE(code && code->size() == 1) << box.glyph;
    const auto ch = static_cast<uint8_t>((*code)[0]);
    codes.insert(ch);
    const Raster r = raster_of(ch);
    for (int i = 0; i < 4; ++i) {
      const char edge = "UDLR"[i];
      const int weight = box.arms[i] - '0';
      const std::vector<int> at = contacts(r, edge);
      EXPECT_EQ(runs(at), weight) << box.glyph << " edge " << edge;
      const int length = edge == 'U' || edge == 'D' ? kW : kH;
      for (int p : at)
        EXPECT_TRUE(std::find(at.begin(), at.end(), length - 1 - p) != at.end())
            << box.glyph << " edge " << edge << " not centred";
      if (weight == 0) continue;
      const auto key = std::make_pair(edge == 'L' || edge == 'R', weight);
      if (!seen.count(key)) seen[key] = at;
      EXPECT_EQ(at, seen[key]) << box.glyph << " edge " << edge << " would not meet its neighbour";
    }
    EXPECT_EQ(components(r), box.strokes) << box.glyph << " has a gap at a join";
  }
  for (int ch = 0xB3; ch <= 0xDA; ++ch) EXPECT_TRUE(codes.count(ch)) << ch << " has no case";
}

}  // namespace
}  // namespace quindora
