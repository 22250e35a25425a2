#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "console/cp437.h"
#include "support/named_case.h"
#include "support/random_screen.h"
#include "support/virtual_terminal.h"
#include "terminal/ascii_fallback.h"

namespace quindora {
namespace {

using testing::PrintTo;

using testing::kAnsiOfPc;
using testing::kDefaultColour;
using testing::random_screen;
using testing::TermCell;
using testing::VirtualTerminal;

TermCell expected_cell(const Cell& c, bool utf8 = true) {
  TermCell t;
  if (utf8)
    t.ch = c.ch == 0 ? U' ' : cp437_to_unicode(c.ch);
  else
    t.ch = static_cast<char32_t>(ascii_stand_in(c.ch));
  if (!(c.attr & kTerminalDefaultBit)) {
    t.fore = kAnsiOfPc[c.attr & 15];
    t.back = kAnsiOfPc[(c.attr >> 4) & 7];
  }
  return t;
}

// Every visible cell of the emulator against the screen in memory; cells of a larger
// terminal outside the screen must stay blank in the terminal's colours.
::testing::AssertionResult shows_screen(const VirtualTerminal& vt, const Screen& s,
                                        bool utf8 = true) {
  for (int y = 1; y <= vt.rows(); ++y) {
    for (int x = 1; x <= vt.cols(); ++x) {
      const TermCell want =
          (x <= kColumns && y <= kRows) ? expected_cell(s.at(x, y), utf8) : TermCell{};
      const TermCell got = vt.cell(x, y);
      if (got.ch != want.ch || got.fore != want.fore || got.back != want.back)
        return ::testing::AssertionFailure()
               << "cell (" << x << "," << y << "): shows U+" << std::hex << unsigned(got.ch)
               << " fore " << std::dec << got.fore << " back " << got.back << ", wants U+"
               << std::hex << unsigned(want.ch) << " fore " << std::dec << want.fore << " back "
               << want.back << "\n"
               << vt.dump();
    }
  }
  return ::testing::AssertionSuccess();
}

struct RendererFixture : ::testing::Test {
  Renderer renderer;
  VirtualTerminal vt{80, 25};
  std::string show(const Screen& s, int cx = 1, int cy = 1, bool bell = false) {
    std::string bytes = renderer.render(Frame{s, cx, cy}, bell);
    vt.feed(bytes);
    return bytes;
  }
};

TEST_F(RendererFixture, RandomScreensShowExactlyOnAFreshTerminal) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Renderer fresh;
    VirtualTerminal term(80, 25);
    const Screen s = random_screen(seed);
    term.feed(
        fresh.render(Frame{s, static_cast<int>(seed % 80) + 1, static_cast<int>(seed % 25) + 1}));
    ASSERT_TRUE(shows_screen(term, s)) << "seed " << seed;
    EXPECT_EQ(term.cursor_x(), static_cast<int>(seed % 80) + 1);
    EXPECT_EQ(term.cursor_y(), static_cast<int>(seed % 25) + 1);
    EXPECT_EQ(term.scrolled_rows(), 0);
    EXPECT_TRUE(term.cursor_visible());
  }
}

// A terminal that already shows text in colours from earlier: the first frame clears all
// of it, on a terminal larger than the screen too, and the screen stands at the top-left.
TEST(Renderer, FirstFrameClearsALargerTerminalAndStandsTopLeft) {
  VirtualTerminal term(100, 40);
  std::string earlier = "\x1b[41;33m";
  for (int i = 0; i < 40; ++i)
    earlier += "old shell output that fills the rows and wraps along\r\n";
  term.feed(earlier);
  Renderer renderer;
  renderer.resize(100, 40);
  const Screen s = random_screen(7);
  term.feed(renderer.render(Frame{s, 5, 6}));
  EXPECT_TRUE(shows_screen(term, s));
  EXPECT_EQ(term.cursor_x(), 5);
  EXPECT_EQ(term.cursor_y(), 6);
}

// Random changes after a first frame: the frames of differences must bring the terminal to
// the same picture as the screen in memory every time.
TEST_F(RendererFixture, RandomChangesAfterAFirstFrameKeepTheTerminalExact) {
  std::mt19937 gen(2024);
  Screen s = random_screen(99);
  show(s);
  ASSERT_TRUE(shows_screen(vt, s));
  for (int step = 0; step < 300; ++step) {
    const Screen other = random_screen(1000 + static_cast<uint32_t>(step));
    switch (gen() % 4) {
      case 0:  // a few cells
        for (int k = 0, n = 1 + static_cast<int>(gen() % 5); k < n; ++k) {
          const size_t i = gen() % s.cells.size();
          s.cells[i] = other.cells[i];
        }
        break;
      case 1: {  // a rectangle
        const int l = 1 + static_cast<int>(gen() % 80), t = 1 + static_cast<int>(gen() % 25);
        const int r = l + static_cast<int>(gen() % (81 - l)),
                  b = t + static_cast<int>(gen() % (26 - t));
        for (int y = t; y <= b; ++y)
          for (int x = l; x <= r; ++x) s.at(x, y) = other.at(x, y);
        break;
      }
      case 2:  // only colours
        for (int k = 0; k < 50; ++k) s.cells[gen() % s.cells.size()].attr = other.cells[k].attr;
        break;
      default:  // everything
        s = other;
        break;
    }
    const int cx = 1 + static_cast<int>(gen() % 80), cy = 1 + static_cast<int>(gen() % 25);
    show(s, cx, cy);
    ASSERT_TRUE(shows_screen(vt, s)) << "step " << step;
    ASSERT_EQ(vt.cursor_x(), cx) << "step " << step;
    ASSERT_EQ(vt.cursor_y(), cy) << "step " << step;
  }
  EXPECT_EQ(vt.scrolled_rows(), 0);
}

TEST_F(RendererFixture, UnchangedFrameWritesNextToNothing) {
  const Screen s = random_screen(3);
  const std::string full = show(s, 10, 10);
  EXPECT_GT(full.size(), 2000u);
  EXPECT_EQ(show(s, 10, 10), "") << "nothing changed";
  EXPECT_EQ(show(s, 11, 10), "\x1b[10;11H") << "only the cursor moved";
  Screen one = s;
  one.at(40, 12) = Cell{'Q', attr_of(kWhite, kRed)};
  // One cell: the paint modes around it, one move, one pen, one glyph, the cursor back.
  const std::string small = show(one, 11, 10);
  EXPECT_LE(small.size(), 64u) << small;
  EXPECT_TRUE(shows_screen(vt, one));
}

TEST_F(RendererFixture, PaintingTheBottomRightCellNeverScrolls) {
  Screen s;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      s.at(x, y) = Cell{static_cast<uint8_t>('A' + (y - 1)), attr_of(kYellow, kBlue)};
  s.at(80, 25) = Cell{0xDB, attr_of(kWhite, kRed)};  // a block, outside ASCII
  show(s, 80, 25);
  EXPECT_EQ(vt.scrolled_rows(), 0);
  EXPECT_TRUE(shows_screen(vt, s));
  // Only the corner changes, once as ASCII and once not.
  for (uint8_t corner : {uint8_t{'z'}, uint8_t{0xB2}}) {
    s.at(80, 25).ch = corner;
    show(s, 80, 25);
    EXPECT_EQ(vt.scrolled_rows(), 0);
    EXPECT_TRUE(shows_screen(vt, s));
  }
}

// Every PC colour in front of every background, each in one cell: PC 1 is blue where
// ANSI 1 is red, PC 6 brown is ANSI 3, and 8-15 are the bright ones.
TEST_F(RendererFixture, EveryColourPairShowsAsItsAnsiColour) {
  Screen s;
  for (int back = 0; back < 8; ++back)
    for (int fore = 0; fore < 16; ++fore) s.at(1 + fore, 1 + back) = Cell{'#', attr_of(fore, back)};
  show(s);
  ASSERT_TRUE(shows_screen(vt, s));
  EXPECT_EQ(vt.cell(1 + kBlue, 1).fore, 4);
  EXPECT_EQ(vt.cell(1 + kBrown, 1).fore, 3);
  EXPECT_EQ(vt.cell(1 + kYellow, 1 + kGreen).fore, 11);
  EXPECT_EQ(vt.cell(1 + kYellow, 1 + kGreen).back, 2);
  EXPECT_EQ(vt.cell(1 + kLightBlue, 1 + kRed).fore, 12);
  EXPECT_EQ(vt.cell(1 + kLightBlue, 1 + kRed).back, 1);
  // The starting attribute is the terminal's own colours, whatever its low bits.
  s.at(1, 10) = Cell{'d', kStartAttr};
  s.at(2, 10) = Cell{'d', static_cast<uint8_t>(kTerminalDefaultBit | 0x4E)};
  show(s);
  EXPECT_EQ(vt.cell(1, 10).fore, kDefaultColour);
  EXPECT_EQ(vt.cell(2, 10).back, kDefaultColour);
}

TEST_F(RendererFixture, EveryCodeShowsItsGlyph) {
  Screen s;
  for (int code = 0; code < 256; ++code)
    s.at(1 + code % 64, 1 + code / 64) = Cell{static_cast<uint8_t>(code), attr_of(kWhite, kBlack)};
  const std::string bytes = show(s);
  ASSERT_TRUE(shows_screen(vt, s));
  EXPECT_EQ(bytes.find('\0'), std::string::npos) << "0x00 goes out as a blank";
  EXPECT_EQ(vt.cell(1, 1).ch, U' ');
  EXPECT_EQ(vt.cell(2, 1).ch, U'\u263A');   // 0x01
  EXPECT_EQ(vt.cell(32, 1).ch, U'\u25BC');  // 0x1F
  EXPECT_EQ(vt.cell(64, 2).ch, U'\u2302');  // 0x7F
  EXPECT_EQ(vt.cell(49, 3).ch, U'\u2591');  // 0xB0
}

// A terminal may draw an ambiguous-width glyph two cells wide, or wrap at once after the
// last column: every glyph is written with autowrap off, and a cursor move stands between
// a glyph outside ASCII and the next one, so such a terminal damages one cell at most.
TEST(Renderer, GlyphsGoOutWithAutowrapOffAndAMoveAfterEachOneOutsideAscii) {
  Renderer renderer;
  Screen s = random_screen(11);
  std::string bytes = renderer.render(Frame{s, 1, 1});
  s = random_screen(12);
  bytes += renderer.render(Frame{s, 1, 1});
  s.at(80, 25).ch = 0xC9;
  bytes += renderer.render(Frame{s, 1, 1});
  bool after_wide_candidate = false;
  bool autowrap = true;
  int glyphs_checked = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      // A CSI sequence: parameters, then the final byte.
      size_t j = i + 2;
      while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
      const std::string seq = bytes.substr(i, j + 1 - i);
      if (seq == "\x1b[?7l") autowrap = false;
      if (seq == "\x1b[?7h") autowrap = true;
      if (bytes[j] == 'H' || bytes[j] == 'G') after_wide_candidate = false;
      i = j + 1;
    } else if (b == '\r') {
      after_wide_candidate = false;
      ++i;
    } else if (b < 0x20) {
      ++i;
    } else {
      ASSERT_FALSE(autowrap) << "glyph at byte " << i << " with autowrap on";
      ASSERT_FALSE(after_wide_candidate) << "glyph at byte " << i << " follows one outside ASCII";
      after_wide_candidate = b >= 0x80;
      ++glyphs_checked;
      ++i;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
    }
  }
  EXPECT_TRUE(autowrap) << "autowrap is back on after each frame";
  EXPECT_GT(glyphs_checked, 3000);
}

// Where the terminal gives each glyph one cell (or every glyph is ASCII), rows whose picture
// moved a column sideways are shifted on the terminal; with random cell changes between,
// on terminals wider and narrower than the screen, the picture stays exact.
struct ShiftCase {
  bool utf8;
  int cols;
  friend void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << (c.utf8 ? "UTF-8" : "ASCII") << " on " << c.cols << " columns";
  }
};

class RowShifts : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(RowShifts, MovedRowsStayExact) {
  const ShiftCase& c = GetParam();
  std::mt19937 gen(77);
  Renderer renderer(c.utf8);
  renderer.set_glyphs_one_cell(true);
  renderer.resize(c.cols, 25);
  VirtualTerminal term(c.cols, 25);
  Screen s = random_screen(41);
  term.feed(renderer.render(Frame{s, 1, 1}));
  int shifts = 0;
  for (int step = 0; step < 60; ++step) {
    for (int y = 1; y <= kRows; ++y) {
      if (gen() % 3 == 0) continue;
      if (gen() % 2 == 0) {  // left: each cell takes its right-hand neighbour's content
        for (int x = 1; x < kColumns; ++x) s.at(x, y) = s.at(x + 1, y);
      } else {
        for (int x = kColumns; x > 1; --x) s.at(x, y) = s.at(x - 1, y);
      }
    }
    const Screen other = random_screen(500 + static_cast<uint32_t>(step));
    for (int k = 0; k < 20; ++k) {
      const size_t i = gen() % s.cells.size();
      s.cells[i] = other.cells[i];
    }
    const std::string bytes = renderer.render(Frame{s, 3, 4});
    for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1))
      shifts += bytes.compare(i, 3, "\x1b[P") == 0 || bytes.compare(i, 3, "\x1b[@") == 0;
    term.feed(bytes);
    ASSERT_TRUE(shows_screen(term, s, c.utf8)) << "step " << step;
  }
  EXPECT_GT(shifts, 500) << "the rows went out shifted";
  EXPECT_EQ(term.scrolled_rows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RowShifts,
                         ::testing::Values(ShiftCase{true, 80}, ShiftCase{false, 80},
                                           ShiftCase{true, 100}, ShiftCase{true, 50}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                           return std::string(info.param.utf8 ? "utf8_" : "ascii_") +
                                  std::to_string(info.param.cols);
                         });

// The closing shake moves the whole screen a column: with glyphs in runs each row is one
// shift and a cell, not a row of glyphs; with a move after each glyph, no shift at all.
TEST(Renderer, AScreenMovedAColumnGoesOutAsShiftsOnlyWhereGlyphsTakeOneCell) {
  Screen s = random_screen(9);
  Screen moved = s;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x < kColumns; ++x) moved.at(x, y) = s.at(x + 1, y);
  Renderer runs;
  runs.set_glyphs_one_cell(true);
  runs.render(Frame{s, 1, 1});
  const std::string shifted = runs.render(Frame{moved, 1, 1});
  EXPECT_LT(shifted.size(), 25u * 60) << "a shift and the last cell a row";
  Renderer safe;
  safe.render(Frame{s, 1, 1});
  const std::string cell_by_cell = safe.render(Frame{moved, 1, 1});
  EXPECT_EQ(cell_by_cell.find("\x1b[P"), std::string::npos);
  EXPECT_GT(cell_by_cell.size(), 4 * shifted.size());
}

// The PC's cursor while the program paints, the terminal's own shape when it hands the
// terminal back, however it ends.
TEST(Renderer, UnderlineCursorFromTheFirstFrameTheTerminalsOwnAtTheEnd) {
  Renderer renderer;
  VirtualTerminal term(80, 25);
  const Screen s = random_screen(2);
  term.feed(renderer.render(Frame{s, 1, 1}));
  EXPECT_EQ(term.cursor_shape(), testing::kUnderlineCursor);
  term.feed(renderer.leave(1, 25));
  EXPECT_EQ(term.cursor_shape(), testing::kBlockCursor);
  term.feed(renderer.render(Frame{s, 2, 1}));
  term.feed(renderer.leave_abruptly());
  EXPECT_EQ(term.cursor_shape(), testing::kBlockCursor);
}

TEST(Renderer, AsciiModeWritesOnlyAsciiWithTheLayoutExact) {
  Renderer renderer(false);
  VirtualTerminal term(80, 25);
  Screen s = random_screen(5);
  std::string bytes = renderer.render(Frame{s, 1, 1});
  s = random_screen(6);
  bytes += renderer.render(Frame{s, 1, 1});
  term.feed(bytes);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_TRUE(shows_screen(term, s, false));
}

// Switched once the terminal has answered: the next frame paints every cell again, in the
// ASCII stand-ins or in the colours the terminal named, and the ones after it only what
// changed, the same way.
TEST(Renderer, StandInsAndColoursChosenLaterRepaintEveryCell) {
  Renderer renderer;
  VirtualTerminal term(80, 25);
  Screen s = random_screen(7);
  term.feed(renderer.render(Frame{s, 1, 1}));
  renderer.use_ascii_stand_ins();
  renderer.set_colours(ColourMode::kPalette256);
  std::string bytes = renderer.render(Frame{s, 1, 1});
  s.at(10, 10) = Cell{0xB2, attr_of(kBrown, kBlue)};
  bytes += renderer.render(Frame{s, 1, 1});
  term.feed(bytes);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(renderer.colours(), ColourMode::kPalette256);
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const Cell c = s.at(x, y);
      ASSERT_EQ(term.cell(x, y).ch, static_cast<char32_t>(ascii_stand_in(c.ch))) << x << "," << y;
      if (c.attr & kTerminalDefaultBit) continue;
      ASSERT_EQ(term.cell(x, y).fore, nearest_palette_entry(kPcColourValues[c.attr & 15]));
      ASSERT_EQ(term.cell(x, y).back, nearest_palette_entry(kPcColourValues[(c.attr >> 4) & 7]));
    }
  EXPECT_EQ(term.cell(10, 10).fore, 130) << "brown as the palette's nearest entry";
}

TEST(AsciiStandIn, ShadesBoxLinesAndLettersReadAsIntended) {
  struct Case {
    uint8_t code;
    char shown;
  };
  const Case cases[] = {{0xB0, '.'}, {0xB1, ':'}, {0xB2, '#'}, {0xC4, '-'}, {0xCD, '-'},
                        {0xB3, '|'}, {0xBA, '|'}, {0xC9, '+'}, {0xD5, '+'}, {0xC5, '+'},
                        {0xDB, '#'}, {0x82, 'e'}, {0x9A, 'U'}, {0x00, ' '}, {0xFF, ' '},
                        {'A', 'A'},  {'~', '~'},  {0x0F, '*'}, {0x7F, '^'}};
  for (const Case& c : cases) EXPECT_EQ(ascii_stand_in(c.code), c.shown) << int(c.code);
  for (int code = 0; code < 256; ++code) {
    const char shown = ascii_stand_in(static_cast<uint8_t>(code));
    EXPECT_TRUE(shown >= 0x20 && shown < 0x7F) << code;
  }
}

// A terminal smaller than the screen shows its top-left part: nothing wraps onto the next
// row, nothing scrolls, and after growing it shows everything again.
TEST(Renderer, SmallTerminalIsClippedAndWholeAgainWhenItGrows) {
  Renderer renderer;
  VirtualTerminal term(50, 12);
  renderer.resize(50, 12);
  Screen s = random_screen(21);
  term.feed(renderer.render(Frame{s, 70, 20}));
  EXPECT_TRUE(shows_screen(term, s));
  EXPECT_EQ(term.scrolled_rows(), 0);
  EXPECT_EQ(term.cursor_x(), 50);
  EXPECT_EQ(term.cursor_y(), 12);
  s.at(50, 12).ch = 'x';
  s.at(60, 12).ch = 'y';  // off the terminal
  term.feed(renderer.render(Frame{s, 70, 20}));
  EXPECT_TRUE(shows_screen(term, s));
  EXPECT_EQ(term.scrolled_rows(), 0);

  term.resize(80, 25);
  renderer.resize(80, 25);
  term.feed(renderer.render(Frame{s, 70, 20}));
  EXPECT_TRUE(shows_screen(term, s));
  EXPECT_EQ(term.cursor_x(), 70);
}

// Where the shell's prompt lands after the program: at the console's cursor, or at the
// start of the next row when the cursor stands behind text on its row.
struct LeaveCase {
  const char* name;
  int painted_rows;   // rows 1..n hold text
  uint8_t rest_attr;  // attribute of the blank rows below them
  int cursor_x, cursor_y;
  int term_rows;
  int prompt_row;  // where "$ " shows afterwards
};

class Leave : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(Leave, PromptStartsAtTheConsolesCursor) {
  const LeaveCase& c = GetParam();
  Screen s;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      s.at(x, y) = y <= c.painted_rows
                       ? Cell{static_cast<uint8_t>('a' + y % 26), attr_of(kYellow, kGreen)}
                       : Cell{' ', c.rest_attr};
  Renderer renderer;
  renderer.resize(80, c.term_rows);
  VirtualTerminal term(80, c.term_rows);
  term.feed(renderer.render(Frame{s, c.cursor_x, c.cursor_y}));
  term.feed(renderer.leave(c.cursor_x, c.cursor_y));
  term.feed("$ ");  // the shell
  EXPECT_EQ(term.cell(1, c.prompt_row).ch, U'$') << c.name << "\n" << term.dump();
  EXPECT_EQ(term.cursor_x(), 3) << c.name;
  EXPECT_EQ(term.cursor_y(), c.prompt_row) << c.name;
  // Nothing scrolled: the painted rows above the prompt are all still there.
  EXPECT_EQ(term.scrolled_rows(), 0) << c.name;
  for (int y = 1; y <= c.painted_rows && y < c.prompt_row; ++y)
    EXPECT_EQ(term.row_text(y), std::string(80, static_cast<char>('a' + y % 26)))
        << c.name << " row " << y;
  // The shell writes in its own colours, with autowrap back on and the cursor shown.
  EXPECT_EQ(term.cell(1, c.prompt_row).fore, kDefaultColour) << c.name;
  EXPECT_EQ(term.cell(1, c.prompt_row).back, kDefaultColour) << c.name;
  EXPECT_TRUE(term.cursor_visible()) << c.name;
  term.feed(std::string(80, 'w'));
  EXPECT_EQ(term.cursor_x(), 3) << c.name << ": the long line wrapped onto the next row";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Leave,
    ::testing::Values(
        LeaveCase{"farewell: cursor at 1,24 of a full screen", 25, kStartAttr, 1, 24, 25, 24},
        LeaveCase{"farewell on a taller terminal", 25, kStartAttr, 1, 24, 30, 24},
        LeaveCase{"return line: cursor at the start of the row below", 6, kStartAttr, 1, 7, 25, 7},
        LeaveCase{"cursor behind text on its row", 6, kStartAttr, 30, 7, 25, 8},
        LeaveCase{"cursor inside painted text", 6, kStartAttr, 10, 3, 25, 4}));

TEST(Renderer, LeaveWritesNothingWhenNothingWasPainted) {
  Renderer renderer;
  EXPECT_EQ(renderer.leave(1, 24), "");
}

// A terminal gets its bytes in pieces of any size; so does the emulator in these tests,
// which must then show the same, UTF-8 characters split across pieces included.
TEST(Renderer, FramesFedInPiecesShowTheSame) {
  Renderer renderer;
  const Screen s = random_screen(13);
  const std::string bytes = renderer.render(Frame{s, 4, 4});
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
    VirtualTerminal term(80, 25);
    for (size_t i = 0; i < bytes.size(); i += piece) term.feed(bytes.substr(i, piece));
    EXPECT_TRUE(shows_screen(term, s)) << "pieces of " << piece;
  }
}

TEST_F(RendererFixture, BellGoesWithTheFrame) {
  const Screen s = random_screen(8);
  show(s);
  EXPECT_EQ(vt.bells(), 0);
  EXPECT_EQ(show(s, 1, 1, true), "\a");
  EXPECT_EQ(vt.bells(), 1);
}

// A signal may cut a frame in the middle of an escape sequence; what the handler writes
// then must still leave the terminal in its own pen with the prompt below the screen.
TEST_F(RendererFixture, AbruptLeaveRecoversFromAFrameCutShort) {
  const Screen s = random_screen(9);
  show(s, 1, 1);
  Screen t = random_screen(10);
  const std::string next = renderer.render(Frame{t, 1, 1});
  const size_t cut = next.find("\x1b[", 100);
  ASSERT_NE(cut, std::string::npos);
  vt.feed(next.substr(0, cut + 3));  // stops inside a sequence, pen and autowrap changed
  vt.feed(renderer.leave_abruptly());
  vt.feed("$ ");
  EXPECT_EQ(vt.row_text(25), "$") << vt.dump();
  EXPECT_EQ(vt.cell(1, 25).back, kDefaultColour);
  EXPECT_TRUE(vt.cursor_visible());
}

}  // namespace
}  // namespace quindora
