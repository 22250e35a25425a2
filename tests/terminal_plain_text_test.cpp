// The screen as plain text, for standard output that is not a terminal.
#include <gtest/gtest.h>

#include <string>

#include "console/plain_text.h"

namespace quindora {
namespace {

void put(Screen& s, int x, int y, std::string_view text) {
  for (char c : text) s.at(x++, y).ch = static_cast<uint8_t>(c);
}

TEST(PlainText, RowsTrimmedUpToTheLastRowThatHoldsAnything) {
  Screen s;
  put(s, 1, 1, " Opening source file        ");
  put(s, 1, 3, " Data Bytes : 1234");
  put(s, 70, 5, "right edge");
  for (int x = 1; x <= kColumns; ++x) s.at(x, 6).attr = attr_of(kYellow, kGreen);  // colour only
  EXPECT_EQ(plain_text(s),
            " Opening source file\n"
            "\n"
            " Data Bytes : 1234\n"
            "\n" +
                std::string(69, ' ') + "right edge\n");
}

TEST(PlainText, GlyphsAsUtf8AndZeroAsABlank) {
  Screen s;
  s.at(1, 1).ch = 0x01;
  s.at(2, 1).ch = 0x00;
  s.at(3, 1).ch = 0xB0;
  s.at(4, 1).ch = 0x7F;
  s.at(5, 1).ch = 0x00;  // trailing: trimmed like a blank
  EXPECT_EQ(plain_text(s), "\u263A \u2591\u2302\n");
}

TEST(PlainText, EmptyScreenGivesNothing) {
  Screen s;
  for (Cell& c : s.cells) c.ch = 0;
  EXPECT_EQ(plain_text(s), "");
  EXPECT_EQ(plain_text(Screen{}), "");
}

TEST(PrintableLine, ControlsCannotReachTheTerminal) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"quindora: cannot open 'a.txt': No such file",
       "quindora: cannot open 'a.txt': No such file"},
      {"two\nlines\r", "two?lines?"},
      {"esc \x1b]0;title\x07", "esc ?]0;title?"},
      {"del \x7f", "del ?"},
      {"csi \xc2\x9b"
       "31m",
       "csi ?31m"},                                      // U+009B, the one-byte CSI
      {"caf\xc3\xa9 \xc4\x80", "caf\xc3\xa9 \xc4\x80"},  // letters outside ASCII stay
      {"x\x9b"
       "2J",
       "x?2J"},                                       // a raw byte 0x9B, CSI to some
      {"nel \xc2\x85 \x85", "nel ? ?"},               // U+0085 and its raw byte
      {"\xff\xfe bad", "?? bad"},                     // bytes UTF-8 never uses
      {"cut \xe2\x82", "cut ??"},                     // a character cut short
      {"long \xc0\xaf \xe0\x80\xaf", "long ?? ???"},  // overlong forms of '/'
      {"half \xed\xa0\x80", "half ???"},              // a UTF-16 surrogate
      {"big \xf4\x90\x80\x80", "big ????"},           // past U+10FFFF
      {"lone \x80\xbf", "lone ??"},                   // continuation bytes alone
      {"\xe2\x82\xac \xf0\x9f\x94\x91", "\xe2\x82\xac \xf0\x9f\x94\x91"},  // euro, key
  };
  for (const Case& c : cases) EXPECT_EQ(printable_line(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quindora
