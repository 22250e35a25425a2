// The one rule for a sequence, whatever road the text comes by.
#include "control/sequence_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/request.h"

namespace quindora {
namespace {

// The sequence is keyed in the console's characters: a UTF-8 text becomes CP437 when every
// character of the whole text has a code there, else it counts as its bytes; either is cut
// after 400.
TEST(SequenceText, ConvertedToTheConsoleCharactersThenCut) {
  struct Case {
    const char* name;
    std::string argument;
    std::string sequence;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", "secret", "secret"},
      {"accented letters", "p\xC3\xA4ssw\xC3\xB6rd", "p\x84ssw\x94rd"},
      {"box and shade glyphs", "\xE2\x96\x91\xE2\x95\x90", "\xB0\xCD"},
      {"a character CP437 lacks", "pass\xE2\x82\xAC", "pass\xE2\x82\xAC"},
      {"not UTF-8 at all", "\xFF\xFEkey", "\xFF\xFEkey"},
      {"450 characters", std::string(450, 'a'), std::string(400, 'a')},
      {"450 two-byte characters",
       [] {
         std::string s;
         for (int i = 0; i < 450; ++i) s += "\xC3\xA4";
         return s;
       }(),
       std::string(400, '\x84')},
      {"800 two-byte characters, then one CP437 lacks",
       [] {
         std::string s;
         for (int i = 0; i < 800; ++i) s += "\xC3\xA9";
         return s + "\xE2\x82\xAC";
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "\xC3\xA9";
         return s;
       }()},
      {"a character cut off at the end", "key\xC3", "key\xC3"},
  };
  for (const Case& c : cases) {
    Secret sequence(kSequenceCapacity);
    sequence_from_text(c.argument, sequence);
    EXPECT_EQ(sequence.view(), c.sequence) << c.name;
    // The same text given in pieces, as it is read, makes the same sequence.
    SequenceFromText pieces;
    for (const char ch : c.argument) pieces.add(static_cast<uint8_t>(ch));
    Secret again(kSequenceCapacity);
    pieces.finish(again);
    EXPECT_EQ(again.view(), c.sequence) << c.name;
  }
}

}  // namespace
}  // namespace quindora
