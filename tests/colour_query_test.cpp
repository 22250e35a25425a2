// The terminal's own answer on its colours (XTGETTCAP): the replies taken out of what the
// terminal sends, keys left in order, and what each reply says.
#include "terminal/colour_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quindora {
namespace {

// A reply as a terminal sends it: DCS, 1 (known) or 0 (unknown), "+r", then the pairs.
std::string reply(bool known, const std::string& pairs) {
  return std::string("\x1bP") + (known ? "1" : "0") + "+r" + pairs + "\x1b\\";
}

TEST(ColourQuery, AsksForEachNameOnItsOwnThenForTheLastPaletteEntry) {
  EXPECT_EQ(ColourQuery::request(),
            "\x1bP+q524742\x1b\\"        // RGB
            "\x1bP+q5463\x1b\\"          // Tc
            "\x1bP+q636f6c6f7273\x1b\\"  // colors
            "\x1bP+q436f\x1b\\"          // Co
            "\x1b]4;255;?\x1b\\");
}

struct ReplyCase {
  const char* name;
  std::vector<std::string> reads;
  std::optional<ColourMode> found;
  std::string keys;  // what comes back for the key decoder
};

TEST(ColourQuery, WhatTheRepliesSay) {
  constexpr auto k256 = ColourMode::kPalette256, k24 = ColourMode::kTrueColour;
  const std::vector<ReplyCase> cases = {
      {"Debian's xterm: no XTGETTCAP, palette entry 255",
       {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\"},
       k256,
       ""},
      {"the palette entry's reply ended by BEL", {"\x1b]4;255;rgb:ee/ee/ee\a"}, k256, ""},
      {"other palette entries and other strings are keys' business",
       {"\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b]11;rgb:0/0/0\a"},
       std::nullopt,
       "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b]11;rgb:0/0/0\a"},
      {"xterm with allowTcapOps: 256 colours, RGB unknown",
       {reply(false, "524742") + reply(false, "5463") + reply(true, "636f6c6f7273=323536") +
        reply(true, "436f=323536")},
       k256,
       ""},
      {"direct colour by RGB", {reply(true, "524742=382f382f38")}, k24, ""},
      {"direct colour by Tc, a flag", {reply(true, "5463")}, k24, ""},
      {"2^24 colours", {reply(true, "636f6c6f7273=3136373737323136")}, k24, ""},
      {"24-bit wins over 256 in either order",
       {reply(true, "436f=323536") + reply(true, "5463")},
       k24,
       ""},
      {"8 or 88 colours say nothing new",
       {reply(true, "436f=38") + reply(true, "636f6c6f7273=3838")},
       std::nullopt,
       ""},
      {"all unknown", {reply(false, "524742") + reply(false, "436f")}, std::nullopt, ""},
      {"two pairs in one reply", {reply(true, "436f=38;524742=38")}, k24, ""},
      {"a value that is no number", {reply(true, "436f=3235367a")}, std::nullopt, ""},
      {"broken hexadecimal",
       {reply(true, "436=323536") + reply(true, "43zz=323536")},
       std::nullopt,
       ""},
      {"keys around and between the replies stay in order",
       {"a" + reply(true, "436f=323536") + "b\x1b[A" + reply(false, "5463") + "c"},
       k256,
       "ab\x1b[Ac"},
      {"a reply split over reads", {"x\x1bP1+r43", "6f=3235", "36\x1b", "\\y"}, k256, "xy"},
      {"Alt-P at the end of a read is a key", {"\x1bP", "q"}, std::nullopt, "\x1bPq"},
      {"Alt-] too", {"\x1b]", "4"}, std::nullopt, "\x1b]4"},
      {"other strings pass", {"\x1bP1$r0m\x1b\\z"}, std::nullopt, "\x1bP1$r0m\x1b\\z"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ColourQuery query;
    std::string keys;
    for (const std::string& read : c.reads) keys += query.take_answers(read);
    keys += query.release_held();
    EXPECT_EQ(query.result(), c.found);
    EXPECT_EQ(keys, c.keys);
  }
}

// A reply cut off for good comes back whole when nothing more is looked for, and one
// that grows beyond any reply is no reply.
TEST(ColourQuery, UnfinishedRepliesComeBack) {
  ColourQuery query;
  EXPECT_EQ(query.take_answers("k\x1bP1+r436f=32"), "k");
  EXPECT_EQ(query.release_held(), "\x1bP1+r436f=32");
  const std::string endless = "\x1bP1+r" + std::string(300, '3');
  EXPECT_EQ(query.take_answers(endless), endless);
  EXPECT_EQ(query.result(), std::nullopt);
}

}  // namespace
}  // namespace quindora
