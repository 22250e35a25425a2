/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the key codes that come out, mostly from
 * tables of bytes and expected keys. For most tables decode() feeds the pieces, collects the
 * finished keys after each, and then lets the Escape wait pass so that pending bytes are settled
 * too. Those rows run whole, cut in two and byte by byte, and the keys must not differ. The timing
 * tests keep their own decoder and alternate feed() with elapsed() to fix when pending bytes
 * become a key or are dropped. The remaining tests change the decoder's settings: line feed as a
 * character, and key strings from the terminal's description.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "console/keys.h"
#include "support/named_case.h"

namespace quindora {
namespace {

using testing::PrintTo;

// The PC's key without a character code that reports 0 and then `scan`.
constexpr int pc(int scan) {
  return extended_key(scan);
}

void feed(KeyDecoder& d, const std::string& bytes) {
  // The length comes from size() and not from a terminator, so a NUL byte is fed like any other,
  // as the ctrl-@ row needs.
  d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Takes keys until none is ready. An empty result means only that nothing is complete yet: bytes
// of a half-read sequence stay in the decoder for the next feed or for the wait.
std::vector<int> drain(KeyDecoder& d) {
  std::vector<int> keys;
  while (const auto k = d.next_key()) keys.push_back(*k);
  return keys;
}

// Feeds the bytes in the given pieces, lets the Escape wait run out, and returns the keys.
std::vector<int> decode(const std::vector<std::string>& pieces) {
  // One decoder serves all the pieces, so a sequence begun in one is finished by the next.
  KeyDecoder d;
  std::vector<int> keys;
  for (const std::string& piece : pieces) {
    feed(d, piece);
    // Draining between pieces checks that a half-read sequence gives out no key too early; such a
    // key would end up in the result and spoil the comparison. No time passes between pieces.
    const std::vector<int> more = drain(d);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  // Settles what the bytes alone leave open: a lone Escape becomes a key, and an unfinished
  // sequence is dropped.
  d.elapsed(KeyDecoder::kEscapeWaitMs);
  const std::vector<int> last = drain(d);
  keys.insert(keys.end(), last.begin(), last.end());
  // Checked for each row in each way of cutting it: once the wait is over, nothing may be pending.
  EXPECT_FALSE(d.waiting());
  return keys;
}

struct DecodeCase {
  const char* name;
  // A hex escape in a literal takes in every hex digit after it, so rows such as Escape and "a"
  // are written as two literals. A literal also ends at its first NUL, which is why that row
  // builds its string by count.
  std::string bytes;
  // In the order they come out; an empty list means the bytes must vanish without a key.
  std::vector<int> keys;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, WholeRead) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode({c.bytes}), c.keys);
}

// However the bytes are cut into reads, the keys are the same.
TEST_P(Decode, SplitAtEveryPosition) {
  const DecodeCase& c = GetParam();
  // Starts at 1 and stops before the end so that neither piece is empty: "\x1b[A" is cut after one
  // byte and after two. A row of a single byte has no cut and passes without a comparison.
  for (size_t cut = 1; cut < c.bytes.size(); ++cut)
    EXPECT_EQ(decode({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.keys) << "cut at " << cut;
}

TEST_P(Decode, ByteByByte) {
  const DecodeCase& c = GetParam();
  std::vector<std::string> pieces;
  std::transform(c.bytes.begin(), c.bytes.end(), std::back_inserter(pieces),
                 [](char b) { return std::string(1, b); });
  EXPECT_EQ(decode(pieces), c.keys);
}

// CR and LF both give Enter, and DEL and BS both give Backspace, under the default settings. Other
// settings change this: see the tests for a raw terminal and for the terminal's own strings.
const DecodeCase kPlainBytes[] = {
    {"printable", "aZ9 ~!", {'a', 'Z', '9', ' ', '~', '!'}},
    {"enter as CR", "\r", {kEnter}},
    {"enter as LF", "\n", {kEnter}},
    {"backspace as DEL", "\x7f", {kBackspace}},
    {"backspace as BS", "\b", {kBackspace}},
    {"tab", "\t", {9}},
    {"ctrl-c is an ordinary key", "\x03", {3}},
    {"ctrl-z is an ordinary key", "\x1a", {26}},
    {"bell and other controls are themselves", "\x07\x01\x1f", {7, 1, 31}},
    {"NUL is ctrl-@, a key without a character", std::string(1, '\0'), {key::kCtrlAt}},
};
// Each table joins the same suite under its own prefix, so its rows run through the three tests
// above.
INSTANTIATE_TEST_SUITE_P(PlainBytes, Decode, ::testing::ValuesIn(kPlainBytes));

// A second Escape settles the first as a key and may itself open a sequence: "\x1b\x1b[A" is
// Escape, then Up. The 'q' after the Alt rows shows that exactly one character was taken with the
// Escape.
const DecodeCase kEscapes[] = {
    {"lone escape", "\x1b", {kEscape}},
    {"escape escape is two escapes", "\x1b\x1b", {kEscape, kEscape}},
    {"escape then a sequence", "\x1b\x1b[A", {kEscape, key::kUp}},
    {"alt-x", "\x1bxq", {pc(45), 'q'}},
    {"alt-backspace", "\x1b\x7fq", {pc(14), 'q'}},
    {"alt with a UTF-8 character is swallowed whole", "\x1b\xc3\xa9q", {'q'}},
};
INSTANTIATE_TEST_SUITE_P(Escapes, Decode, ::testing::ValuesIn(kEscapes));

// Terminals spell the same key differently, so Home appears as CSI H, SS3 H, 1~ and 7~. The tilde
// numbers of the function keys have gaps, F5 being 15 and F6 17, F10 21 and F11 23, so no single
// offset turns them into key numbers.
const DecodeCase kKeys[] = {
    {"up csi", "\x1b[A", {key::kUp}},
    {"down csi", "\x1b[B", {key::kDown}},
    {"right csi", "\x1b[C", {key::kRight}},
    {"left csi", "\x1b[D", {key::kLeft}},
    {"home csi", "\x1b[H", {key::kHome}},
    {"end csi", "\x1b[F", {key::kEnd}},
    {"up ss3", "\x1bOA", {key::kUp}},
    {"down ss3", "\x1bOB", {key::kDown}},
    {"right ss3", "\x1bOC", {key::kRight}},
    {"left ss3", "\x1bOD", {key::kLeft}},
    {"home ss3", "\x1bOH", {key::kHome}},
    {"end ss3", "\x1bOF", {key::kEnd}},
    {"ctrl-up", "\x1b[1;5A", {pc(141)}},
    {"shift-left", "\x1b[1;2D", {key::kLeft}},
    {"ctrl-end", "\x1b[1;5F", {pc(117)}},
    {"home tilde", "\x1b[1~", {key::kHome}},
    {"insert", "\x1b[2~", {key::kInsert}},
    {"delete", "\x1b[3~", {key::kDelete}},
    {"ctrl-delete", "\x1b[3;5~", {pc(147)}},
    {"end tilde", "\x1b[4~", {key::kEnd}},
    {"page up", "\x1b[5~", {key::kPgUp}},
    {"page down", "\x1b[6~", {key::kPgDn}},
    {"home rxvt", "\x1b[7~", {key::kHome}},
    {"end rxvt", "\x1b[8~", {key::kEnd}},
    {"f1 ss3", "\x1bOP", {key::function(1)}},
    {"f2 ss3", "\x1bOQ", {key::function(2)}},
    {"f3 ss3", "\x1bOR", {key::function(3)}},
    {"f4 ss3", "\x1bOS", {key::function(4)}},
    {"shift-f1 ss3 with modifier", "\x1bO2P", {pc(84)}},
    {"ctrl-f2 csi", "\x1b[1;5Q", {pc(95)}},
    {"f1 tilde", "\x1b[11~", {key::function(1)}},
    {"f4 tilde", "\x1b[14~", {key::function(4)}},
    {"f5", "\x1b[15~", {key::function(5)}},
    {"f6", "\x1b[17~", {key::function(6)}},
    {"f7", "\x1b[18~", {key::function(7)}},
    {"f8", "\x1b[19~", {key::function(8)}},
    {"f9", "\x1b[20~", {key::function(9)}},
    {"f10", "\x1b[21~", {key::function(10)}},
    {"f11", "\x1b[23~", {key::function(11)}},
    {"f12", "\x1b[24~", {key::function(12)}},
    {"shift-f12", "\x1b[24;2~", {pc(136)}},
    {"f1 linux console", "\x1b[[A", {key::function(1)}},
    {"f5 linux console", "\x1b[[E", {key::function(5)}},
    {"shift-tab", "\x1b[Z", {key::kBackTab}},
    {"keypad enter", "\x1bOM", {kEnter}},
    {"keypad digits and signs", "\x1bOp\x1bOy\x1bOk\x1bOm", {'0', '9', '+', '-'}},
    {"shift-up rxvt", "\x1b[a", {key::kUp}},
    {"ctrl-left rxvt", "\x1bOd", {pc(115)}},
    {"ctrl-delete rxvt", "\x1b[3^", {pc(147)}},
    {"ctrl-shift-page-down rxvt", "\x1b[6@", {pc(118)}},
    {"keys back to back", "\x1b[A\x1b[3~x\x1bOD", {key::kUp, key::kDelete, 'x', key::kLeft}},
};
INSTANTIATE_TEST_SUITE_P(Keys, Decode, ::testing::ValuesIn(kKeys));

// Shift, Ctrl and Alt give the PC's own codes: xterm's modifier parameter (1 plus Shift 1,
// Alt 2, Ctrl 4, Meta 8), rxvt's final bytes ('$' Shift, '^' Ctrl, '@' Ctrl and Shift) and
// lower-case cursor keys. Alt counts before Ctrl, Ctrl before Shift; Shift with a cursor
// key is the key itself, as on the PC.
const DecodeCase kModified[] = {
    {"ctrl-left", "\x1b[1;5D", {pc(115)}},
    {"ctrl-right", "\x1b[1;5C", {pc(116)}},
    {"ctrl-down", "\x1b[1;5B", {pc(145)}},
    {"ctrl-home", "\x1b[1;5H", {pc(119)}},
    {"ctrl-page-up", "\x1b[5;5~", {pc(132)}},
    {"ctrl-page-down", "\x1b[6;5~", {pc(118)}},
    {"ctrl-insert", "\x1b[2;5~", {pc(146)}},
    {"alt-up", "\x1b[1;3A", {pc(152)}},
    {"alt-end", "\x1b[1;3F", {pc(159)}},
    {"alt-delete", "\x1b[3;3~", {pc(163)}},
    {"meta-left is alt-left", "\x1b[1;9D", {pc(155)}},
    {"ctrl-alt-left is alt-left", "\x1b[1;7D", {pc(155)}},
    {"ctrl-shift-right is ctrl-right", "\x1b[1;6C", {pc(116)}},
    {"shift-home is home", "\x1b[1;2H", {key::kHome}},
    {"shift-f1", "\x1b[1;2P", {pc(84)}},
    {"ctrl-f1", "\x1b[1;5P", {pc(94)}},
    {"alt-f1", "\x1b[1;3P", {pc(104)}},
    {"shift-f5", "\x1b[15;2~", {pc(88)}},
    {"ctrl-f10", "\x1b[21;5~", {pc(103)}},
    {"alt-f10", "\x1b[21;3~", {pc(113)}},
    {"ctrl-f11", "\x1b[23;5~", {pc(137)}},
    {"alt-f12", "\x1b[24;3~", {pc(140)}},
    {"ctrl-f4 ss3 modifier", "\x1bO5S", {pc(97)}},
    {"shift-delete rxvt leaves the next key", "\x1b[3$z", {key::kDelete, 'z'}},
    {"shift-home rxvt", "\x1b[7$", {key::kHome}},
    {"ctrl-home rxvt", "\x1b[7^", {pc(119)}},
    {"ctrl-up rxvt", "\x1bOa", {pc(141)}},
    {"ctrl-f1 rxvt", "\x1b[11^", {pc(94)}},
};
// The modifier parameters work out like this: 7 is 1 + Alt 2 + Ctrl 4, and Alt wins, so Left gives
// 155; 6 is 1 + Shift 1 + Ctrl 4, and Ctrl wins, so Right gives 116; 9 is 1 + Meta 8, which counts
// as Alt.
INSTANTIATE_TEST_SUITE_P(Modified, Decode, ::testing::ValuesIn(kModified));

// Alt held with a character key: Escape before its bytes, and the PC's scan code of the
// key (US layout) or its own code for the digit row, Backspace, Tab and Enter. Escape and
// the first byte of a sequence with nothing after them is Alt with that key.
const DecodeCase kAlt[] = {
    {"alt-q", "\x1bq", {pc(16)}},
    {"alt-shift-q is alt-q", "\x1bQ", {pc(16)}},
    {"alt-a",
     "\x1b"
     "a",
     {pc(30)}},
    {"alt-m", "\x1bm", {pc(50)}},
    {"alt-1",
     "\x1b"
     "1",
     {pc(120)}},
    {"alt-0",
     "\x1b"
     "0",
     {pc(129)}},
    {"alt-equals", "\x1b=", {pc(131)}},
    {"alt-slash", "\x1b/", {pc(53)}},
    {"alt-enter", "\x1b\r", {pc(28)}},
    {"alt-tab", "\x1b\t", {pc(165)}},
    {"alt-space is a blank", "\x1b ", {' '}},
    {"alt-[ on its own", "\x1b[", {pc(26)}},
    {"alt-o on its own", "\x1bO", {pc(24)}},
    {"alt-p on its own", "\x1bP", {pc(25)}},
    {"alt with a control character is dropped", "\x1b\x01z", {'z'}},
};
// Escape followed by '[', 'O' or 'P' is both an Alt key and the start of something longer. Only
// the wait at the end of decode() decides for the Alt key, which is why nothing follows in those
// rows.
INSTANTIATE_TEST_SUITE_P(Alt, Decode, ::testing::ValuesIn(kAlt));

// Sequences that name no key vanish whole; the 'z' after each shows decoding goes on.
const DecodeCase kSwallowed[] = {
    {"bracketed paste markers", "\x1b[200~ab\x1b[201~z", {'a', 'b', 'z'}},
    {"unknown tilde number", "\x1b[99~z", {'z'}},
    {"sgr mouse report", "\x1b[<0;10;5Mz", {'z'}},
    {"device attributes reply", "\x1b[?1;2cz", {'z'}},
    {"three parameters", "\x1b[1;5;3Az", {'z'}},
    {"first parameter not 1", "\x1b[5Az", {'z'}},
    {"sub-parameters", "\x1b[1:5Az", {'z'}},
    {"intermediate byte", "\x1b[1 qz", {'z'}},
    {"overlong parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1Az", {'z'}},
    {"huge number", "\x1b[99999999999999~z", {'z'}},
    {"keypad five", "\x1b[Ez", {'z'}},
    {"unknown linux console key", "\x1b[[Zz", {'z'}},
    {"unknown ss3", "\x1bOzz", {'z'}},
    {"osc ended by BEL", "\x1b]0;title\x07z", {'z'}},
    {"osc ended by ST", "\x1b]11;rgb:0/0/0\x1b\\z", {'z'}},
    {"dcs ended by ST", "\x1bP1$r0m\x1b\\z", {'z'}},
    {"apc ended by ST", "\x1b_Gi=1;OK\x1b\\z", {'z'}},
    {"string cut short by a sequence", "\x1b]0;ti\x1b[Az", {key::kUp, 'z'}},
    {"focus in and out", "\x1b[I\x1b[Oz", {'z'}},
};
// Run in pieces, these rows also check that a sequence being thrown away is still followed across
// reads; otherwise its tail would be typed. Of a bracketed paste only the markers vanish, and the
// text between them is typed.
INSTANTIATE_TEST_SUITE_P(Swallowed, Decode, ::testing::ValuesIn(kSwallowed));

// A sequence broken off by a byte that cannot continue it is dropped, and that byte is
// read as the start of what follows.
const DecodeCase kBrokenOff[] = {
    {"csi broken by ctrl-c", "\x1b[1\x03", {3}},
    {"csi broken by escape", "\x1b[1\x1b[B", {key::kDown}},
    {"ss3 broken by a control", "\x1bO\r", {kEnter}},
    {"csi broken by UTF-8", "\x1b[\xc3\xa9", {130}},
    {"unfinished csi at the end", "\x1b[1;5", {}},
    {"unfinished string at the end", "\x1b]0;tit", {}},
};
// In "\x1b[1\x1b[B" the second Escape ends the first sequence, which is dropped, and begins Down.
// The two unfinished rows expect no key at all, not even Escape, once the wait is over.
INSTANTIATE_TEST_SUITE_P(BrokenOff, Decode, ::testing::ValuesIn(kBrokenOff));

// A well-formed character comes out as its code page 437 code, é as 0x82 or 130. One the page
// lacks still counts as a key, kUncodedCharacter, while malformed bytes give none. The overlong
// rows spell '/' in two and three bytes and must not produce it.
const DecodeCase kUtf8[] = {
    {"e acute", "\xc3\xa9", {130}},
    {"n tilde and u umlaut", "\xc3\xb1\xc3\xbc", {164, 129}},
    {"light shade, three bytes", "\xe2\x96\x91", {0xB0}},
    {"greek alpha", "\xce\xb1", {0xE0}},
    {"no-break space", "\xc2\xa0", {255}},
    {"euro sign has no code",
     "a\xe2\x82\xac"
     "b",
     {'a', kUncodedCharacter, 'b'}},
    {"emoji has no code", "\xf0\x9f\x98\x80z", {kUncodedCharacter, 'z'}},
    {"smiley glyph of a control code is not typed", "\xe2\x98\xbaz", {kUncodedCharacter, 'z'}},
    {"lone continuation byte", "\x80z", {'z'}},
    {"invalid lead bytes", "\xc0\xc1\xf5\xffz", {'z'}},
    {"overlong two bytes", "\xc0\xafz", {'z'}},
    {"overlong three bytes", "\xe0\x80\xafz", {'z'}},
    {"surrogate", "\xed\xa0\x80z", {'z'}},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80z", {'z'}},
    {"character broken off by ASCII", "\xc3z\xe2\x96q", {'z', 'q'}},
    {"character broken off by escape", "\xc3\x1b[A", {key::kUp}},
    {"unfinished character at the end", "z\xe2\x96", {'z'}},
};
// The smiley is the page's glyph for code 1, which would read as Ctrl-A, so it is reported as
// uncoded instead.
INSTANTIATE_TEST_SUITE_P(Utf8, Decode, ::testing::ValuesIn(kUtf8));

// No final byte turns an unknown CSI into typed characters.
TEST(DecodeUnknown, EveryFinalByteOfAnUnknownCsiIsSwallowed) {
  // 0x40 to 0x7E is the full range of bytes that can end a CSI sequence.
  for (int final_byte = 0x40; final_byte <= 0x7E; ++final_byte) {
    // The number 99 belongs to no key. When the final byte is itself 'z' the input ends in "zz",
    // and just one of them may come out.
    const std::string seq = std::string("\x1b[99;5") + static_cast<char>(final_byte) + "z";
    EXPECT_EQ(decode({seq}), std::vector<int>{'z'}) << "final byte " << final_byte;
  }
}

TEST(DecodeTiming, EscapeWaitsItsFullTime) {
  KeyDecoder d;
  feed(d, "\x1b");
  EXPECT_TRUE(d.waiting());
  // One millisecond short of the wait, so the Escape must still be held back; the next call
  // supplies the missing one.
  d.elapsed(KeyDecoder::kEscapeWaitMs - 1);
  EXPECT_EQ(d.next_key(), std::nullopt);
  EXPECT_TRUE(d.waiting());
  d.elapsed(1);
  EXPECT_EQ(d.next_key(), 27);
  EXPECT_FALSE(d.waiting());
  // The Escape is given out once and not again.
  EXPECT_EQ(d.next_key(), std::nullopt);
}

TEST(DecodeTiming, ShortWaitsAddUp) {
  KeyDecoder d;
  feed(d, "\x1b");
  // Three waits of 10 make 30, which is not enough, and the fourth makes 40, which is. The test
  // therefore needs kEscapeWaitMs to be above 30 and at most 40.
  for (int i = 0; i < 3; ++i) d.elapsed(10);
  EXPECT_EQ(d.next_key(), std::nullopt);
  d.elapsed(10);
  EXPECT_EQ(d.next_key(), 27);
}

// A new byte starts the wait afresh, so a slow sequence still decodes.
TEST(DecodeTiming, EachByteRestartsTheWait) {
  KeyDecoder d;
  feed(d, "\x1b");
  // The three waits of 30 add up to 90, well past the limit, but each feed sets the count back to
  // zero, so the sequence survives. A single 30 has to stay below kEscapeWaitMs for this to hold.
  d.elapsed(30);
  feed(d, "[");
  d.elapsed(30);
  feed(d, "1;5");
  d.elapsed(30);
  EXPECT_EQ(d.next_key(), std::nullopt);
  feed(d, "A");
  EXPECT_EQ(d.next_key(), pc(141));  // Ctrl-Up
}

// Escape pressed on its own, then '[' and 'A' typed: three keys.
TEST(DecodeTiming, EscapeThenTypingAfterTheWait) {
  KeyDecoder d;
  feed(d, "\x1b");
  // The Escape is settled here although no key has been asked for yet. It stays queued, so '[' and
  // 'A' fed afterwards are ordinary characters behind it.
  d.elapsed(KeyDecoder::kEscapeWaitMs);
  feed(d, "[A");
  EXPECT_EQ(drain(d), (std::vector<int>{kEscape, '[', 'A'}));
}

// Unlike a lone Escape, a sequence already under way gives no key when its time is up, and the
// bytes that arrive late are read as typing.
TEST(DecodeTiming, UnfinishedSequenceIsDroppedAfterTheWait) {
  KeyDecoder d;
  feed(d, "\x1b[1;");
  d.elapsed(KeyDecoder::kEscapeWaitMs);
  EXPECT_FALSE(d.waiting());
  feed(d, "5A");
  EXPECT_EQ(drain(d), (std::vector<int>{'5', 'A'}));
}

TEST(DecodeTiming, SplitUtf8CharacterWaitsForItsRest) {
  KeyDecoder d;
  // Two of the three bytes of the medium shade, code 0xB1. The decoder waits for the rest of a
  // character as it does for a sequence.
  feed(d, "\xe2\x96");
  EXPECT_TRUE(d.waiting());
  EXPECT_EQ(d.next_key(), std::nullopt);
  feed(d, "\x92");
  EXPECT_EQ(d.next_key(), 0xB1);
  EXPECT_FALSE(d.waiting());
}

TEST(DecodeTiming, TimeWithNothingPendingDoesNothing) {
  KeyDecoder d;
  // Time counts only while something is pending. If these 1000 ms were kept, the Escape fed next
  // would come out before its own wait was over.
  d.elapsed(1000);
  feed(d, "\x1b");
  d.elapsed(KeyDecoder::kEscapeWaitMs - 1);
  EXPECT_EQ(d.next_key(), std::nullopt);
}

// A sequence or character is ready as soon as its last byte is in; elapsed() is never called here.
TEST(DecodeTiming, CompleteKeysNeedNoWait) {
  KeyDecoder d;
  feed(d, "a\x1b[Ab\xc3\xa9");
  EXPECT_FALSE(d.waiting());
  EXPECT_EQ(drain(d), (std::vector<int>{'a', key::kUp, 'b', 130}));
}

// From a terminal in raw mode Enter sends 0x0D, and 0x0A is the character 10 (Ctrl-J).
TEST(DecodeLineFeed, IsACharacterFromARawTerminal) {
  // Turns off the default under which the plain table expects LF to be Enter; CR stays Enter
  // either way.
  KeyDecoder d({.key_strings = {}, .line_feed_is_enter = false});
  feed(d, "a\nb\r");
  EXPECT_EQ(drain(d), (std::vector<int>{'a', kLineFeed, 'b', kEnter}));
}

// Decodes `bytes` with the given strings of the terminal's own description.
std::vector<int> decode_with(const std::vector<KeyString>& strings, const std::string& bytes) {
  // Only the strings are set, so the other settings keep their defaults and LF is still Enter
  // unless a string claims it.
  KeyDecoder d({.key_strings = strings});
  feed(d, bytes);
  d.elapsed(KeyDecoder::kEscapeWaitMs);
  return drain(d);
}

struct TerminalStringsCase {
  const char* name;
  // Pairs of a byte string and the key it stands for, as the terminal describes them; rows also
  // include pairs the decoder has to leave out.
  std::vector<KeyString> strings;
  std::string bytes;
  std::vector<int> keys;
};

class TerminalStrings : public ::testing::TestWithParam<TerminalStringsCase> {};

TEST_P(TerminalStrings, Decode) {
  const TerminalStringsCase& c = GetParam();
  EXPECT_EQ(decode_with(c.strings, c.bytes), c.keys);
  std::vector<int> keys;
  // A fresh decoder, so nothing from the whole read carries over. No time passes between the
  // bytes, and a string that begins like a known sequence has to be recognised across separate
  // reads.
  KeyDecoder d({.key_strings = c.strings});
  for (char b : c.bytes) feed(d, std::string(1, b));
  d.elapsed(KeyDecoder::kEscapeWaitMs);
  EXPECT_EQ(drain(d), c.keys) << "byte by byte";
}

// An accepted string beats the built-in meaning: DEL becomes Delete, and "\x1bP" becomes F1
// instead of opening a control string that would swallow the 'q'. A string left out falls back to
// the built-in meaning, so "\b" claimed by Left and Backspace is Backspace, and "x" stays a
// letter. Alt follows the new meaning too: with DEL as Delete, Escape and DEL give 163,
// Alt-Delete, where the Escapes table has 14 for Alt-Backspace.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalStrings,
    ::testing::Values(
        TerminalStringsCase{"delete as DEL where backspace is ^H",
                            {{"\x7f", key::kDelete}, {"\b", kBackspace}},
                            "\x7f\b",
                            {key::kDelete, kBackspace}},
        TerminalStringsCase{"SCO insert, page keys and F1",
                            {{"\x1b[L", key::kInsert},
                             {"\x1b[I", key::kPgUp},
                             {"\x1b[G", key::kPgDn},
                             {"\x1b[M", key::function(1)}},
                            "\x1b[L\x1b[I\x1b[G\x1b[M",
                            {key::kInsert, key::kPgUp, key::kPgDn, key::function(1)}},
        TerminalStringsCase{"the known forms stay beside them",
                            {{"\x1b[L", key::kInsert}},
                            "\x1b[2~\x1b[A",
                            {key::kInsert, key::kUp}},
        TerminalStringsCase{"a sequence of the terminal's own that the decoder does not know",
                            {{"\x1b[214z", key::kHome}},
                            "\x1b[214zq",
                            {key::kHome, 'q'}},
        TerminalStringsCase{"an escape and a letter before a string can begin",
                            {{"\x1bP", key::function(1)}},
                            "\x1bPq",
                            {key::function(1), 'q'}},
        TerminalStringsCase{"single control bytes",
                            {{"\x0b", key::kUp}, {"\n", key::kDown}},
                            "\x0b\n",
                            {key::kUp, key::kDown}},
        TerminalStringsCase{"a string two keys claim is left out",
                            {{"\b", key::kLeft}, {"\b", kBackspace}},
                            "\b",
                            {kBackspace}},
        TerminalStringsCase{"a string neither a control byte nor a sequence is left out",
                            {{"\x01@\r", key::function(1)}, {"x", key::kUp}},
                            "\x01@\rx",
                            {1, '@', kEnter, 'x'}},
        TerminalStringsCase{"alt with the terminal's own delete",
                            {{"\x7f", key::kDelete}},
                            "\x1b\x7f",
                            {pc(163)}}));

}  // namespace
}  // namespace quindora
