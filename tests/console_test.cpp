/*
 * Drives a Console on a headless device and checks what it leaves behind. Text and block moves are
 * read back as cells from screen(), and the cursor through wherex() and wherey(). Keys are queued
 * on the device before the console reads them, while bells, pauses and urgent frames are counted
 * there. Cursor positions count from the corner of the current window but cells from the corner of
 * the screen, so many checks hold the same place in two forms.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/headless.h"
#include "screens/dialog_window.h"
#include "support/image_screen.h"
#include "support/named_case.h"

namespace quindora {
namespace {

using testing::PrintTo;

// Built anew for every test, so each starts with a fresh screen and no keys waiting.
struct ConsoleFixture : ::testing::Test {
  HeadlessDevice device;
  Console con{device};
};

// One case of the write rules: a window, text written from a start position, and where the
// cursor must stand afterwards (window coordinates), with a check of the cells.
struct WriteCase {
  const char* name;
  // Left, top, right and bottom, both ends included. kDialogWindow covers columns 21 to 60 and
  // rows 6 to 20, so its position (1, 1) is screen cell (21, 6).
  Rect win;
  int start_x, start_y;
  std::string text;
  int end_x, end_y;
  int check_x, check_y;  // screen cell that must hold check_ch
  char check_ch;
};

// ConsoleFixture is already a ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class WriteRules : public ConsoleFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteRules, CursorAndCells) {
  const WriteCase& c = GetParam();
  // The window comes first, because gotoxy counts from its corner and ignores positions outside
  // it.
  con.window(c.win);
  con.gotoxy(c.start_x, c.start_y);
  con.cputs(c.text);
  EXPECT_EQ(con.wherex(), c.end_x) << c.name;
  EXPECT_EQ(con.wherey(), c.end_y) << c.name;
  EXPECT_EQ(con.screen().at(c.check_x, c.check_y).ch, static_cast<uint8_t>(c.check_ch)) << c.name;
}

// In the wrap case x and y fill columns 39 and 40 of the dialog window, and z lands in column 1 of
// row 2, screen cell (21, 7). In the scrolling case q moves the cursor to column 2, the newline
// scrolls but keeps that column, and r goes to screen cell (22, 20).
INSTANTIATE_TEST_SUITE_P(
    Table, WriteRules,
    ::testing::Values(
        WriteCase{"plain", {1, 1, 80, 25}, 1, 1, "abc", 4, 1, 3, 1, 'c'},
        WriteCase{"wrap at window edge", kDialogWindow, 39, 1, "xyz", 2, 2, 21, 7, 'z'},
        WriteCase{"bell stays", {1, 1, 80, 25}, 5, 3, "\a", 5, 3, 5, 3, ' '},
        WriteCase{"backspace stops at column 1", kDialogWindow, 2, 2, "\b\b\b", 1, 2, 21, 7, ' '},
        WriteCase{"backspace erases nothing", {1, 1, 80, 25}, 1, 1, "ab\b", 2, 1, 2, 1, 'b'},
        WriteCase{"newline keeps column", {1, 1, 80, 25}, 7, 4, "\n", 7, 5, 7, 5, ' '},
        WriteCase{"carriage return", kDialogWindow, 10, 3, "\r", 1, 3, 30, 8, ' '},
        WriteCase{"newline on bottom row scrolls", kDialogWindow, 1, 15, "q\nr", 3, 15, 22, 20,
                  'r'},
        WriteCase{
            "bottom-right cell scrolls at once", {1, 1, 80, 25}, 80, 25, "Z", 1, 25, 80, 24, 'Z'}));

TEST_F(ConsoleFixture, ScrollBlanksNewRowInCurrentAttribute) {
  con.window(kDialogWindow);
  con.textcolor(kYellow);
  con.textbackground(kGreen);
  con.clrscr();
  con.cputs("top");
  con.gotoxy(40, 15);
  // Changed after the window was filled, so that the row brought in by the scroll can be told from
  // the green ones.
  con.textbackground(kRed);
  con.putch('!');
  EXPECT_EQ(testing::screen_row(con, 6, 21, 23), "   ");  // "top" scrolled out of the window
  // Written at window position (40, 15), which is screen cell (60, 20), then carried up one row by
  // the scroll it caused.
  EXPECT_EQ(con.screen().at(60, 19).ch, '!');
  EXPECT_EQ(con.screen().at(40, 20).attr, attr_of(kYellow, kRed));
  EXPECT_EQ(con.screen().at(20, 6).attr, kStartAttr);  // outside the window untouched
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 15);
}

TEST_F(ConsoleFixture, GotoxyOutsideWindowIsIgnored) {
  con.window(kDialogWindow);
  con.gotoxy(5, 5);
  // One step beyond each edge of the 40 by 15 window. A cursor moved to the nearest edge instead
  // would no longer stand at (5, 5).
  for (auto [x, y] : {std::pair{0, 1}, {41, 1}, {1, 16}, {1, 0}}) {
    con.gotoxy(x, y);
    EXPECT_EQ(con.wherex(), 5);
    EXPECT_EQ(con.wherey(), 5);
  }
}

TEST_F(ConsoleFixture, ClrscrFillsWindowInCurrentAttribute) {
  con.textcolor(kYellow);
  con.textbackground(kGreen);
  con.window(kDialogWindow);
  con.gotoxy(3, 3);
  con.clrscr();
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 1);
  // Two opposite corners of the window are filled, and the cells just beside them keep the start
  // attribute.
  EXPECT_EQ(con.screen().at(21, 6).attr, attr_of(kYellow, kGreen));
  EXPECT_EQ(con.screen().at(60, 20).attr, attr_of(kYellow, kGreen));
  EXPECT_EQ(con.screen().at(61, 20).attr, kStartAttr);
  EXPECT_EQ(con.screen().at(20, 6).attr, kStartAttr);
}

TEST_F(ConsoleFixture, MovetextOverlapsBothWays) {
  con.cputs("abcdef");
  // "abcde" goes one column right. Copying cell by cell from the left would read cells already
  // overwritten and give "aaaaaa"; the next move has the same trap from the other end.
  con.movetext(1, 1, 5, 1, 2, 1);  // right over itself
  EXPECT_EQ(testing::screen_row(con, 1, 1, 6), "aabcde");
  con.movetext(2, 1, 6, 1, 1, 1);  // back left over itself
  EXPECT_EQ(testing::screen_row(con, 1, 1, 6), "abcdee");
  con.gotoxy(1, 2);
  con.cputs("12");
  // Copied from the top row down, row 2 would be overwritten before it was read, and "ab" would
  // reach row 3 as well.
  con.movetext(1, 1, 2, 2, 1, 2);  // down one row, overlapping
  EXPECT_EQ(testing::screen_row(con, 2, 1, 2), "ab");
  EXPECT_EQ(testing::screen_row(con, 3, 1, 2), "12");
}

TEST_F(ConsoleFixture, PuttextLeavesCursorAndAttributeAlone) {
  con.textcolor(kWhite);
  con.gotoxy(7, 9);
  // Pairs of character and attribute, row by row. The block reaches the bottom-right cell, where
  // cputs would scroll, yet X and Y must stay on row 24.
  const uint8_t image[] = {'X', 0x4F, 'Y', 0x1E, 'Z', 0x01, 'W', 0x70, 0};
  con.puttext(79, 24, 80, 25, image);
  EXPECT_EQ(con.wherex(), 7);
  EXPECT_EQ(con.wherey(), 9);
  EXPECT_EQ(con.attribute() & 0x0F, kWhite);
  EXPECT_EQ(con.screen().at(79, 24), (Cell{'X', 0x4F}));
  EXPECT_EQ(con.screen().at(80, 24), (Cell{'Y', 0x1E}));
  EXPECT_EQ(con.screen().at(79, 25), (Cell{'Z', 0x01}));
  EXPECT_EQ(con.screen().at(80, 25), (Cell{'W', 0x70}));
}

TEST_F(ConsoleFixture, CprintfFormatsAndUserTextIsNeverAFormat) {
  // The last argument is full of conversions but arrives through %s, so it must be printed as it
  // stands.
  con.cprintf("%.0f|%d|%s", 1234567.0, -5, "%d%s%n");
  EXPECT_EQ(testing::screen_row(con, 1, 1, 20), "1234567|-5|%d%s%n   ");
  con.gotoxy(1, 2);
  write_in_colours(con, "100% %s", kBlue, kBlack);
  EXPECT_EQ(testing::screen_row(con, 2, 1, 7), "100% %s");
  EXPECT_EQ(con.screen().at(1, 2).attr, attr_of(kBlue, kBlack));
  // write_in_colours ends with the standard colours in force, not with the blue on black it was
  // given.
  EXPECT_EQ(con.attribute(), attr_of(kStandardFore, kStandardBack));
}

TEST_F(ConsoleFixture, ExtendedKeyComesAsZeroThenScanCode) {
  device.key(key::kLeft);
  device.key('a');
  EXPECT_EQ(con.getch(), 0);
  EXPECT_EQ(con.getch(), scan_code_of(key::kLeft));
  EXPECT_EQ(con.getch(), 'a');
  EXPECT_FALSE(device.keys_exhausted());
}

// getch has no code to give a character the PC set lacks and passes over it; getkey hands
// it out, and extended keys whole, but a scan code that getch still owes as a character.
TEST_F(ConsoleFixture, GetchPassesOverACharacterWithoutACodeGetkeyDoesNot) {
  // getch skips the first entry, returns 'a', then returns 0 for the left arrow and still owes its
  // scan code. getkey pays that debt first and only then takes new keys.
  for (const int k :
       {kUncodedCharacter, int{'a'}, key::kLeft, kUncodedCharacter, key::kUp, int{'b'}})
    device.key(k);
  EXPECT_EQ(con.getch(), 'a');
  EXPECT_EQ(con.getch(), 0);
  EXPECT_EQ(con.getkey(), scan_code_of(key::kLeft));
  EXPECT_EQ(con.getkey(), kUncodedCharacter);
  EXPECT_EQ(con.getkey(), key::kUp);
  EXPECT_EQ(con.getch(), 'b');
  EXPECT_FALSE(device.keys_exhausted());
}

TEST_F(ConsoleFixture, PausesAreRecordedAndPrecededByAFrame) {
  con.delay(10);
  con.sleep(2);
  // delay counts in milliseconds and sleep in seconds, so sleep(2) is recorded as 2000.
  EXPECT_EQ(device.pauses(), (std::vector<int>{10, 2000}));
  EXPECT_EQ(device.urgent_frames(), 2);
}

TEST_F(ConsoleFixture, BellRingsWithoutMoving) {
  con.putch(7);
  EXPECT_EQ(device.bells(), 1);
  EXPECT_EQ(con.wherex(), 1);
}

}  // namespace
}  // namespace quindora
