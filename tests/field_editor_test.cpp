/*
 * Drives the line editor of the dialog with scripted keys on a headless console and compares its
 * buffer, cursor, colours and screen cells with what is expected. Keys are queued on the device
 * first, and edit_field then reads them until Enter or Escape ends the field. A table of cases
 * covers single edits, the length limit, wrapping and scrolling, through a fixture that lays out
 * the window and a label as the dialog does. Two helpers of the editor, the step back and the
 * repaint, are tested on their own on a bare console. Seeded random scripts then compare the
 * masked form with the plain one, in the buffer and on the screen.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/keys.h"
#include "screens/dialog_window.h"
#include "support/named_case.h"

namespace quindora {
namespace {

using testing::PrintTo;

// Short names for the keys of the scripts below.
// The field wraps at the dialog window's width.
constexpr int kRowWidth = kDialogWindow.width();
constexpr int L = key::kLeft;
constexpr int R = key::kRight;
constexpr int DEL = key::kDelete;
// Up, Home, F1, Insert, Ctrl-Left and Alt-X have no function in the field; one case presses them
// all and expects only the letter typed afterwards to count.
constexpr int UP = key::kUp;
constexpr int HOME = key::kHome;
constexpr int F1 = key::function(1);
constexpr int INS = key::kInsert;
constexpr int CTRL_LEFT = extended_key(115);  // the PC's own code for Ctrl with Left
constexpr int ALT_X = extended_key(45);
// Stands for a typed character that has no PC code. The field answers it with the bell and leaves
// text, screen and cursor as they were.
constexpr int UNCODED = kUncodedCharacter;
constexpr int BS = kBackspace;
constexpr int CR = kEnter;
constexpr int ESC = kEscape;

using Keys = std::vector<int>;

// The braces hold two iterators, which cannot become ints, so this picks the vector's range
// constructor: one key per character, not a list of two elements. The texts passed in here are
// plain ASCII, so no char turns into a negative key.
Keys typed(const std::string& text) {
  return {text.begin(), text.end()};
}

// Joins key lists so that a script reads as typed text followed by special keys. The left list is
// taken by value and extended, so neither operand of the caller changes.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The three colour pairs a case can meet: the dialog's own, the field's echo, and the blank that a
// repaint leaves behind the shortened text. Dialog::attrs turns each into one letter.
constexpr uint8_t kDialogAttr = attr_of(kYellow, kGreen);
constexpr uint8_t kFieldAttr = attr_of(kWhite, kBlue);
constexpr uint8_t kGapAttr = attr_of(kWhite, kGreen);
// Placed in buf[l] before the editor runs. If it is still there afterwards, neither an overflowing
// character nor the terminator has reached that byte.
constexpr char kSlotMark = 'S';

// The dialog window, cleared in the standard colours, with a label in front of the field.
struct Dialog {
  // Window rows count from 1, so row 1 is the window's top row on the screen; hence the minus one.
  static int screen_row(int y) { return kDialogWindow.top + y - 1; }

  // The device is declared before the console because members are built in this order and the
  // console is constructed from the device.
  HeadlessDevice device;
  Console con{device};
  std::vector<char> buf;

  // The buffer has l bytes for the text, the overflow slot at index l and one more byte that must
  // stay zero, hence l + 2. The colours are set before clrscr so that the cleared window takes
  // them. The label is nine characters long, so the field starts at column 10 of the given row.
  explicit Dialog(int l, int row = 1) : buf(static_cast<size_t>(l) + 2, 0) {
    con.window(kDialogWindow);
    con.textcolor(kYellow);
    con.textbackground(kGreen);
    con.clrscr();
    con.gotoxy(1, row);
    con.cputs("From :=> ");
    buf[static_cast<size_t>(l)] = kSlotMark;
  }
  // Must be called before run, which takes its keys from the device's queue.
  void script(const std::vector<int>& keys) {
    for (int k : keys) device.key(k);
  }
  // Returns how the field ended; text and slot stay in buf for the test to look at. Mask is an int
  // so that cases can give it as 0 or 1.
  FieldEnd run(int l, int mask, const FieldObserver& observe = {}) {
    return edit_field(con, buf.data(), l, mask != 0, kRowWidth, observe);
  }
  // Window row y as characters and as attribute classes: '.' the dialog's colours, 'w' the
  // field's white on blue, 'g' the green blank of a repaint.
  std::string chars(int y, int n) const {
    // The last column is inclusive, so n characters end at left + n - 1.
    return row_bytes(con.screen(), screen_row(y), kDialogWindow.left, kDialogWindow.left + n - 1);
  }
  std::string attrs(int y, int n) const {
    std::string s;
    for (int x = kDialogWindow.left; x < kDialogWindow.left + n; ++x) {
      const uint8_t a = con.screen().at(x, screen_row(y)).attr;
      // A colour outside the three known pairs becomes '?', which no expected string contains, so
      // a stray colour fails the comparison instead of passing as one of them.
      s.push_back(a == kDialogAttr ? '.' : a == kFieldAttr ? 'w' : a == kGapAttr ? 'g' : '?');
    }
    return s;
  }
};

// What one window row must begin with. Each string is compared over its own length, so the two may
// differ in length and the rest of the row goes unchecked.
struct RowCheck {
  int y;
  std::string chars;
  std::string attrs;
};

// One script and all it must leave behind. The defaults describe the common case: a plain field of
// 79 characters on row 1, ended by Enter, with the slot untouched and no bell. Designated
// initialisers must follow the order of these members, so a new member has to be placed where the
// cases below can name it in turn.
struct EditCase {
  const char* name;
  std::vector<int> keys;
  int l = 79;
  int mask = 0;
  FieldEnd result = FieldEnd::kEntered;
  std::string text;  // buf[0..hi-1]; after Escape, the bytes typed
  int cursor_x;
  int cursor_y;
  std::vector<RowCheck> rows;
  // Expected byte at buf[l]: the mark when the text stayed below the limit, the last character
  // typed when it overflowed, or zero when Enter put its terminator there.
  char slot = kSlotMark;
  int bells = 0;
  int start_row = 1;
};

class Edit : public ::testing::TestWithParam<EditCase> {};

TEST_P(Edit, TextScreenAndCursor) {
  const EditCase& c = GetParam();
  Dialog d(c.l, c.start_row);
  d.script(c.keys);
  EXPECT_EQ(d.run(c.l, c.mask), c.result);
  // The script must fit the editor exactly: it may not run out of keys, nor end before the last
  // one is read.
  EXPECT_FALSE(d.device.keys_exhausted());
  EXPECT_EQ(d.device.keys_left(), 0U);

  // Only as many bytes as expected are read, so this alone would accept a longer text. The
  // terminator check below settles the length, but only for Enter, since the cases ended by Escape
  // expect no terminator.
  const std::string got(d.buf.data(), c.text.size());
  EXPECT_EQ(got, c.text);
  if (c.result == FieldEnd::kEntered) {
    EXPECT_EQ(d.buf[c.text.size()], 0) << "no terminator behind the text";
  }
  // With l = 5 and "abcdefgh", a to e fill indexes 0 to 4, and f, g and h each land in index 5.
  // Escape then leaves 'h' there, while Enter replaces it with zero. Index 6 must stay zero in
  // both cases.
  EXPECT_EQ(d.buf[static_cast<size_t>(c.l)], c.slot) << "overflow slot";
  EXPECT_EQ(d.buf[static_cast<size_t>(c.l) + 1], 0) << "byte behind the slot";

  EXPECT_EQ(d.con.wherex(), c.cursor_x);
  EXPECT_EQ(d.con.wherey(), c.cursor_y);
  // The editor writes in its own colours, so it has to put the dialog's back before it returns, or
  // later output would appear in white on blue.
  EXPECT_EQ(d.con.attribute(), kDialogAttr) << "standard colours on return";
  EXPECT_EQ(d.device.bells(), c.bells);
  for (const RowCheck& row : c.rows) {
    EXPECT_EQ(d.chars(row.y, static_cast<int>(row.chars.size())), row.chars) << "row " << row.y;
    EXPECT_EQ(d.attrs(row.y, static_cast<int>(row.attrs.size())), row.attrs) << "row " << row.y;
  }
}

const std::string kLabelAttrs(9, '.');
// Ten digits and the letters a to u make 31 characters, which take columns 10 to 40. One more
// character goes to column 1 of the next row.
const std::string k31 = "0123456789abcdefghijklmnopqrstu";  // fills a row from column 10

// In the backspace case "abcd" ends at column 14, two Lefts lead to 12 and Backspace to 11; the
// repaint writes "acd" in columns 10 to 12 and a green blank over the old d in 13. In the scroll
// case, a row scrolled in takes the colours in force at that moment: the first scroll happens
// while text is echoed, so the nine blanks at the start of row 14 are white on blue, and the
// second happens on the green blank, so row 15 is all green.
INSTANTIATE_TEST_SUITE_P(
    Table, Edit,
    ::testing::Values(EditCase{.name = "enter first gives an empty text",
                               .keys = {CR},
                               .text = "",
                               .cursor_x = 10,
                               .cursor_y = 1,
                               .rows = {{1, "From :=>  ", kLabelAttrs + "."}}},
                      EditCase{.name = "escape first",
                               .keys = {ESC},
                               .result = FieldEnd::kEscaped,
                               .text = "",
                               .cursor_x = 10,
                               .cursor_y = 1,
                               .rows = {{1, "From :=>  ", kLabelAttrs + "."}}},
                      EditCase{.name = "escape keeps what was typed",
                               .keys = typed("ab") + Keys{ESC},
                               .result = FieldEnd::kEscaped,
                               .text = "ab",
                               .cursor_x = 12,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> ab", kLabelAttrs + "ww"}}},
                      EditCase{.name = "typing echoes white on blue",
                               .keys = typed("abc") + Keys{CR},
                               .text = "abc",
                               .cursor_x = 13,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abc ", kLabelAttrs + "www."}}},
                      EditCase{.name = "enter with the cursor moved back keeps the whole text",
                               .keys = typed("abc") + Keys{L, L, CR},
                               .text = "abc",
                               .cursor_x = 11,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abc", kLabelAttrs + "www"}}},
                      EditCase{.name = "typing inside the text replaces",
                               .keys = typed("abc") + Keys{L, L, 'X', CR},
                               .text = "aXc",
                               .cursor_x = 12,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> aXc ", kLabelAttrs + "www."}}},
                      EditCase{.name = "right echoes and typing at the end lengthens",
                               .keys = typed("ab") + Keys{L, R, 'c', CR},
                               .text = "abc",
                               .cursor_x = 13,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abc", kLabelAttrs + "www"}}},
                      EditCase{.name = "backspace takes out the character before the cursor",
                               .keys = typed("abcd") + Keys{L, L, BS, CR},
                               .text = "acd",
                               .cursor_x = 11,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> acd  ", kLabelAttrs + "wwwg."}}},
                      EditCase{.name = "delete takes out the character under the cursor",
                               .keys = typed("abcd") + Keys{L, L, DEL, CR},
                               .text = "abd",
                               .cursor_x = 12,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abd  ", kLabelAttrs + "wwwg."}}},
                      EditCase{.name = "right stops at the new end after delete",
                               .keys = typed("abc") + Keys{L, DEL, R, R, 'x', CR},
                               .text = "abx",
                               .cursor_x = 13,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abx ", kLabelAttrs + "www."}}},
                      EditCase{.name = "delete and right at the end change nothing",
                               .keys = typed("abc") + Keys{DEL, R, CR},
                               .text = "abc",
                               .cursor_x = 13,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abc ", kLabelAttrs + "www."}}},
                      EditCase{.name = "two backspaces leave two green blanks",
                               .keys = typed("abc") + Keys{BS, BS, 'z', CR},
                               .text = "az",
                               .cursor_x = 12,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> az  ", kLabelAttrs + "wwg."}}},
                      EditCase{.name = "left and backspace at the start do nothing",
                               .keys = {L, BS, 'a', CR},
                               .text = "a",
                               .cursor_x = 11,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> a ", kLabelAttrs + "w."}}},
                      EditCase{.name = "other extended keys do nothing",
                               .keys = {UP, HOME, F1, INS, CTRL_LEFT, ALT_X, 'a', CR},
                               .text = "a",
                               .cursor_x = 11,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> a ", kLabelAttrs + "w."}}},
                      EditCase{.name = "l + 3 characters echo all and keep l",
                               .keys = typed("abcdefgh") + Keys{CR},
                               .l = 5,
                               .text = "abcde",
                               .cursor_x = 18,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abcdefgh ", kLabelAttrs + "wwwwwwww."}},
                               .slot = '\0'},  // Enter's terminator at hi = l cuts the slot off
                      EditCase{.name = "characters at the limit overwrite the slot",
                               .keys = typed("abcdefgh") + Keys{ESC},
                               .l = 5,
                               .result = FieldEnd::kEscaped,
                               .text = "abcde",
                               .cursor_x = 18,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abcdefgh ", kLabelAttrs + "wwwwwwww."}},
                               .slot = 'h'},
                      // At the limit the screen runs one cell ahead of the index; the repaint then
                      // writes the text and the slot's byte that moved into it.
                      EditCase{.name = "backspace at the limit",
                               .keys = typed("abcd") + Keys{BS, CR},
                               .l = 3,
                               .text = "ab",
                               .cursor_x = 13,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abdd  ", kLabelAttrs + "wwwwg."}},
                               .slot = 'd'},
                      EditCase{.name = "left from column 1 goes to column 40 of the row above",
                               .keys = typed(k31 + "v") + Keys{L, L, 'X', CR},
                               .text = k31.substr(0, 30) + "Xv",
                               .cursor_x = 1,
                               .cursor_y = 2,
                               .rows = {{1, "From :=> " + k31.substr(0, 30) + "X",
                                         kLabelAttrs + std::string(31, 'w')},
                                        {2, "v ", "w."}}},
                      EditCase{.name = "a repaint wraps like the echo",
                               .keys = typed(k31 + "v") + Keys{L, L, BS, CR},
                               .text = k31.substr(0, 29) + "uv",
                               .cursor_x = 39,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> " + k31.substr(0, 29) + "uv",
                                         kLabelAttrs + std::string(31, 'w')},
                                        {2, "  ", "g."}}},
                      EditCase{.name = "control characters follow the write rules",
                               .keys = {'a', 7, 'b', 10, 'c', 9, CR},
                               .text = "a\ab\nc\t",
                               .cursor_x = 14,
                               .cursor_y = 2,
                               .rows = {{1, "From :=> ab ", kLabelAttrs + "ww."},
                                        {2, "           c\t ", std::string(11, '.') + "ww."}},
                               .bells = 1},
                      // "report€.q": the euro sign has no PC code; the field rings and
                      // keeps the rest, so the name typed is never silently another one.
                      EditCase{.name = "a character without a code rings and stores nothing",
                               .keys = typed("report") + Keys{UNCODED} + typed(".q") + Keys{CR},
                               .text = "report.q",
                               .cursor_x = 18,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> report.q ", kLabelAttrs + "wwwwwwww."}},
                               .bells = 1},
                      EditCase{.name = "masked: a character without a code echoes nothing",
                               .keys = Keys{'a', UNCODED, UNCODED, 'b', L, UNCODED, CR},
                               .mask = 1,
                               .text = "ab",
                               .cursor_x = 11,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> ** ", kLabelAttrs + "ww."}},
                               .bells = 3},
                      EditCase{.name = "at the limit a character without a code leaves the slot",
                               .keys = typed("abcd") + Keys{UNCODED, ESC},
                               .l = 3,
                               .result = FieldEnd::kEscaped,
                               .text = "abc",
                               .cursor_x = 14,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> abcd ", kLabelAttrs + "wwww."}},
                               .slot = 'd',
                               .bells = 1},
                      EditCase{.name = "masked: control characters echo as asterisks",
                               .keys = {'a', 7, 'b', 10, 'c', 9, CR},
                               .mask = 1,
                               .text = "a\ab\nc\t",
                               .cursor_x = 16,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> ****** ", kLabelAttrs + "wwwwww."},
                                        {2, "  ", ".."}}},
                      EditCase{.name = "masked: backspace repaints asterisks",
                               .keys = typed("abc") + Keys{L, BS, CR},
                               .mask = 1,
                               .text = "ac",
                               .cursor_x = 11,
                               .cursor_y = 1,
                               .rows = {{1, "From :=> **  ", kLabelAttrs + "wwg."}}},
                      // Writing the bottom-right cell scrolls the window, so the text moves up a
                      // row; the repaint after Delete still starts at the recorded place on the
                      // bottom row, and its green blank scrolls the window once more.
                      EditCase{.name = "repaint starts at the recorded place after a scroll",
                               .keys = typed(k31) + Keys{L, DEL, CR},
                               .text = k31.substr(0, 30),
                               .cursor_x = 40,
                               .cursor_y = 14,
                               .rows = {{13, "From :=> " + k31, kLabelAttrs + std::string(31, 'w')},
                                        {14, std::string(9, ' ') + k31.substr(0, 30) + " ",
                                         std::string(39, 'w') + "g"},
                                        {15, std::string(40, ' '), std::string(40, 'g')}},
                               .start_row = 15}));

// A console with no window or label set up, for calling the editor's helpers directly; window and
// screen coordinates are the same here.
struct Bare {
  HeadlessDevice device;
  Console con{device};
};

TEST(Reposition, StepsBackAndWrapsToColumnForty) {
  struct Case {
    Rect win;
    int x, y;
    int want_x, want_y;
  };
  // Start position and expected position in window coordinates. From (5,3) the step is simply to
  // (4,3); from (1,3) it goes to column 40 of row 2, the width passed in. From (1,1) the target
  // would be row 0, so the cursor stays.
  const Case cases[] = {
      {kDialogWindow, 5, 3, 4, 3},      {kDialogWindow, 1, 3, 40, 2},
      {kDialogWindow, 1, 1, 1, 1},    // the target is outside the window: no move
      {{1, 1, 80, 25}, 1, 3, 40, 2},  // the 40 does not follow a wider window
      {{1, 1, 20, 10}, 1, 3, 1, 3},   // nor a narrower one, where it falls outside
      {{1, 1, 80, 25}, 80, 25, 79, 25},
  };
  for (const Case& c : cases) {
    Bare b;
    Console& con = b.con;
    con.window(c.win.left, c.win.top, c.win.right, c.win.bottom);
    con.gotoxy(c.x, c.y);
    // The step may move the cursor only; comparing the whole screen shows that it neither erases
    // nor writes a cell.
    const Screen before = con.screen();
    step_cursor_back(con, kRowWidth);
    EXPECT_EQ(con.wherex(), c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(con.wherey(), c.want_y) << c.x << "," << c.y;
    EXPECT_EQ(con.screen(), before);
  }
}

TEST(Redraw, WritesFromTheStartThenAGreenBlankAndReturns) {
  for (int mask : {0, 1}) {
    Bare b;
    Console& con = b.con;
    con.textcolor(kWhite);
    con.textbackground(kBlue);
    // The cursor is parked away from the field, so that a repaint that left it behind its own
    // output would be noticed below.
    con.gotoxy(7, 5);
    // Starts at column 3 of row 2: the three characters take columns 3 to 5 and the green blank
    // column 6. The blank stays a blank in the masked form too.
    redraw_field(con, "hi!", 3, 2, mask != 0);
    EXPECT_EQ(row_bytes(con.screen(), 2, 3, 6), mask ? "*** " : "hi! ");
    for (int x = 3; x <= 5; ++x) EXPECT_EQ(con.screen().at(x, 2).attr, kFieldAttr);
    EXPECT_EQ(con.screen().at(6, 2).attr, kGapAttr);
    EXPECT_EQ(con.wherex(), 7);
    EXPECT_EQ(con.wherey(), 5);
    // The blank is written in green, so the field's blue has to be restored; otherwise the next
    // typed character would echo in the wrong colours.
    EXPECT_EQ(con.attribute(), kFieldAttr);
  }
}

// Keys from a fixed seed: characters, edits and moves, Enter at the end. The characters are
// the printable ASCII ones but blank, or every code but blank and asterisk, so that what
// the screen shows of them can be told apart from the field's own marks.
std::vector<int> mixed_script(unsigned seed, int n, bool printable_only) {
  // The standard fixes the output of mt19937 for a given seed, so a seed named in a failure
  // message brings back the same script anywhere.
  std::mt19937 rng(seed);
  const int moves[] = {L, R, BS, DEL, UP};
  std::vector<int> keys;
  for (int i = 0; i < n; ++i) {
    // About one key in four is an edit or a move; Up is among them as a key that changes nothing.
    if (rng() % 4 == 0) {
      keys.push_back(moves[rng() % 5]);
      continue;
    }
    int ch;
    do {
      // The printable range runs from 0x21 to 0x21 + 0x5D = 0x7E. The other runs from 1 to 255 and
      // leaves out zero, which would end the text early when the buffer is read as a string.
      ch = printable_only ? static_cast<int>(0x21 + rng() % 0x5E)
                          : static_cast<int>(1 + rng() % 255);
    } while (ch == BS || ch == CR || ch == ESC || (!printable_only && (ch == ' ' || ch == '*')));
    keys.push_back(ch);
  }
  keys.push_back(CR);
  return keys;
}

// In the masked form no cell anywhere ever shows a character of the text: after every key
// the screen holds only blanks and asterisks, while the buffer and the result are those of
// the plain form.
TEST(Masked, NoCharacterOfTheTextEverReachesTheScreen) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::vector<int> keys = mixed_script(seed, 300, false);
    HeadlessDevice device;
    // Recording has to be on before the keys are read, since the test looks at the screens in
    // between and not just at the last one.
    device.record_frames(true);
    Console con{device};
    con.window(kDialogWindow);
    con.textcolor(kYellow);
    con.textbackground(kGreen);
    con.clrscr();
    // The same layout as in Dialog: 399 bytes of text, the slot and one byte behind it. A script
    // has 300 keys before Enter, so the limit is never reached here.
    std::vector<char> masked(401, 0);
    for (int k : keys) device.key(k);
    const FieldEnd result =
        edit_field(con, masked.data(), 399, true, kRowWidth, [&](const FieldProgress& p) {
          // The observer checks at each report that the cursor index lies within the text and the
          // text within the limit.
          EXPECT_LE(0, p.position);
          EXPECT_LE(p.position, p.length);
          EXPECT_LE(p.length, 399);
        });

    std::vector<Screen> seen = device.frames();
    // The screen after the return is added, as the field may have changed it after the last
    // recorded frame.
    seen.push_back(con.screen());
    // Guards against an empty check: with too few frames, the search below would pass without
    // having seen the effect of each key.
    ASSERT_GE(seen.size(), keys.size());
    for (size_t f = 0; f < seen.size(); ++f) {
      const auto& cells = seen[f].cells;
      // Index of the first cell that is neither blank nor asterisk, or the number of cells if
      // there is none. The script types neither of those two, so a character of the text could not
      // hide among them.
      const auto at = static_cast<size_t>(
          std::find_if(cells.begin(), cells.end(),
                       [](const Cell& c) { return c.ch != ' ' && c.ch != '*'; }) -
          cells.begin());
      ASSERT_EQ(at, cells.size()) << "seed " << seed << " frame " << f << " shows a character";
    }

    // The plain run uses the whole screen instead of the dialog window, so the contents of the
    // buffer must not depend on where the text is shown.
    HeadlessDevice plain_device;
    Console plain{plain_device};
    std::vector<char> shown(401, 0);
    for (int k : keys) plain_device.key(k);
    EXPECT_EQ(edit_field(plain, shown.data(), 399, false, kRowWidth), result);
    // All 401 bytes are compared, including what edits have left behind the terminator, so both
    // forms must make the same moves in the buffer and not merely end with the same text.
    EXPECT_EQ(masked, shown) << "seed " << seed;
    EXPECT_EQ(std::string(masked.data()).find('*'), std::string::npos)
        << "the buffer holds the text";
  }
}

// With printable keys only, the masked screen is the plain one with every character of the
// text turned into an asterisk: same cells written, same colours, same cursor.
TEST(Masked, SameCellsColoursAndCursorAsThePlainForm) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // Printable keys only, because control characters act on the cursor in the plain form but echo
    // as asterisks in the masked one, and the two screens would then differ rightly.
    const std::vector<int> keys = mixed_script(seed, 200, true);
    // Both arrays are indexed by mask: 0 is the plain run, 1 the masked one.
    Screen screens[2];
    int cursor[2][2];
    for (int mask : {0, 1}) {
      HeadlessDevice device;
      Console con{device};
      con.window(kDialogWindow);
      con.clrscr();
      std::vector<char> buf(401, 0);
      for (int k : keys) device.key(k);
      edit_field(con, buf.data(), 399, mask != 0, kRowWidth);
      screens[mask] = con.screen();
      cursor[mask][0] = con.wherex();
      cursor[mask][1] = con.wherey();
    }
    EXPECT_EQ(cursor[0][0], cursor[1][0]) << "seed " << seed;
    EXPECT_EQ(cursor[0][1], cursor[1][1]) << "seed " << seed;
    for (size_t i = 0; i < screens[0].cells.size(); ++i) {
      const Cell plain = screens[0].cells[i];
      const Cell masked = screens[1].cells[i];
      ASSERT_EQ(plain.attr, masked.attr) << "seed " << seed << " cell " << i;
      // A blank on the plain screen can only be background or a repaint's gap, since the script
      // types none, so it must be blank in the masked form as well; every other cell must have
      // become an asterisk.
      const uint8_t want = plain.ch == ' ' ? ' ' : '*';
      ASSERT_EQ(masked.ch, want) << "seed " << seed << " cell " << i;
    }
  }
}

}  // namespace
}  // namespace quindora
