// Real terminfo entries (Debian's ncurses-base and ncurses-term) read for the key decoder:
// each terminal's own strings give the PC's keys, also where the decoder alone would read
// them otherwise.
#include "terminal/terminfo_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "console/keys.h"
#include "terminal/key_decoder.h"

namespace quindora {
namespace {

constexpr int pc(int scan) {
  return extended_key(scan);
}

// What the decoder makes of `bytes` with the strings of `terminal`'s entry.
std::vector<int> keys_on(const std::string& terminal, const std::string& bytes) {
  const std::vector<KeyString> strings = terminfo_key_strings(terminal);
  EXPECT_FALSE(strings.empty()) << "no terminfo entry for " << terminal;
  KeyDecoder d({.key_strings = strings, .line_feed_is_enter = false});
  d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  d.elapsed(KeyDecoder::kEscapeWaitMs);
  std::vector<int> keys;
  while (const auto k = d.next_key()) keys.push_back(*k);
  return keys;
}

struct EntryCase {
  const char* terminal;
  const char* what;
  std::string bytes;
  std::vector<int> keys;
  friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.terminal << ": " << c.what; }
};

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, GivesThePcKeys) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(keys_on(c.terminal, c.bytes), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Terminfo, Entry,
    ::testing::Values(
        // The SCO console: Backspace ^H, Delete DEL, and letters after ESC [ for the
        // editing and function keys, F13 on being F1 on with Shift.
        EntryCase{"scoansi", "backspace and delete", "\b\x7f", {kBackspace, key::kDelete}},
        EntryCase{"scoansi", "insert", "\x1b[L", {key::kInsert}},
        EntryCase{"scoansi", "page up and down", "\x1b[I\x1b[G", {key::kPgUp, key::kPgDn}},
        EntryCase{"scoansi",
                  "f1, f12 and shift-f1",
                  "\x1b[M\x1b[X\x1b[Y",
                  {key::function(1), key::function(12), pc(84)}},
        // A Sun console: Backspace ^H, Delete DEL, the other keys as ESC [ number z.
        EntryCase{"sun", "backspace and delete", "\b\x7f", {kBackspace, key::kDelete}},
        EntryCase{"sun",
                  "home, end and f1",
                  "\x1b[214z\x1b[220z\x1b[224z",
                  {key::kHome, key::kEnd, key::function(1)}},
        // xterm: the cursor keys in application mode, its modified keys by name.
        EntryCase{"xterm",
                  "cursor and editing keys",
                  "\x1bOD\x1bOH\x1b[3~\x7f",
                  {key::kLeft, key::kHome, key::kDelete, kBackspace}},
        EntryCase{"xterm",
                  "ctrl-left, alt-f1 and shift-f1",
                  "\x1b[1;5D\x1b[1;3P\x1b[1;2P",
                  {pc(115), pc(104), pc(84)}},
        // The Linux console: its F1 to F5, Shift-F1 as F13, Shift-Tab as Escape and Tab.
        EntryCase{"linux", "f1 and f5", "\x1b[[A\x1b[[E", {key::function(1), key::function(5)}},
        EntryCase{"linux", "shift-f1", "\x1b[25~", {pc(84)}},
        EntryCase{"linux", "shift-tab", "\x1b\t", {key::kBackTab}},
        // rxvt: Shift with the editing keys ends in '$', Ctrl with the cursor keys is SS3.
        EntryCase{
            "rxvt", "shift-home and shift-delete", "\x1b[7$\x1b[3$", {key::kHome, key::kDelete}},
        EntryCase{"rxvt", "ctrl-left", "\x1bOd", {pc(115)}},
        // A VT220: Backspace is ^H and DEL, which the entry names for no key, stays it too.
        EntryCase{"vt220", "backspace both ways", "\b\x7f", {kBackspace, kBackspace}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) {
      std::string name = std::string(info.param.terminal) + "_" + info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(TerminfoKeys, NoEntryGivesNoStrings) {
  EXPECT_TRUE(terminfo_key_strings("no-such-terminal-here").empty());
  EXPECT_TRUE(terminfo_key_strings("").empty());
}

// An entry with no key capabilities at all leaves the decoder as it is.
TEST(TerminfoKeys, DumbTerminalNamesNoKeys) {
  EXPECT_TRUE(terminfo_key_strings("dumb").empty());
}

}  // namespace
}  // namespace quindora
