/*
 * Checks how a sequence of characters becomes a list of byte shifts, and how those shifts are
 * applied to a stream. The derivation tests compare the check byte and the entries with values
 * worked out by hand: the check byte is the length plus the sum of the character codes, and each
 * entry is a character plus that check, all modulo 256. The transform tests send data through one
 * helper, which cuts it into pieces, and compare the result with a plain per-byte calculation or
 * with the original data. Random input comes from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cipher/keystream.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::random_bytes;

// Copies just the first `length` shifts, so comparing two results also compares their lengths and
// ignores storage past the end.
std::vector<int> entries(const Keystream& key) {
  return std::vector<int>(key.shifts.data(), key.shifts.data() + key.length);
}

// Transforms `data` as one stream, handed over in pieces of the given sizes (cycled).
std::string transformed(const Keystream& key, Direction direction, std::string data,
                        const std::vector<size_t>& pieces = {}) {
  // One transform serves all the pieces because it carries the stream position between calls; a
  // new one for each piece would start again at entry 0.
  BlockTransform transform(key, direction);
  auto* p = reinterpret_cast<uint8_t*>(data.data());
  size_t left = data.size();
  for (size_t i = 0; left > 0; ++i) {
    // At least one listed size must be above zero, or `left` would never shrink and the loop would
    // not end.
    const size_t n = pieces.empty() ? left : std::min(left, pieces[i % pieces.size()]);
    transform.apply(p, n);
    p += n;
    left -= n;
  }
  return data;
}

TEST(Keystream, OneCharacterShiftsEveryByteByTwiceItsCodePlusOne) {
  std::string all(256, '\0');
  for (int b = 0; b < 256; ++b) all[static_cast<size_t>(b)] = static_cast<char>(b);
  for (int code : {1, int{'A'}, int{'z'}, 0x7F, 0x80, 0x9C, 0xFF}) {
    const Keystream key = derive_keystream(std::string(1, static_cast<char>(code)));
    // The check is 1 + code, and adding the code again gives 2 * code + 1. For 'A' (65) that is
    // 131; for 0x80 it is 257, which wraps to 1.
    const int shift = (2 * code + 1) % 256;
    ASSERT_EQ(key.length, 1);
    EXPECT_EQ(key.shift(0), shift) << "code " << code;
    const std::string up = transformed(key, Direction::kEncrypt, all);
    const std::string down = transformed(key, Direction::kUnencrypt, all);
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(static_cast<uint8_t>(up[static_cast<size_t>(b)]), (b + shift) % 256)
          << "code " << code << " byte " << b;
      // Adding 256 first keeps the left side of % from going negative: byte 0 with shift 3 gives
      // 253, not -3.
      EXPECT_EQ(static_cast<uint8_t>(down[static_cast<size_t>(b)]), (b + 256 - shift) % 256)
          << "code " << code << " byte " << b;
    }
  }
}

TEST(Keystream, IsTheSequenceReversedRaisedByTheCheckByte) {
  // Check byte: 3 + 97 + 98 + 99 = 297, 41 modulo 256; the last character comes first.
  const Keystream key = derive_keystream("abc");
  EXPECT_EQ(key.check, 41);
  EXPECT_EQ(entries(key), (std::vector<int>{99 + 41, 98 + 41, 97 + 41}));
}

TEST(Keystream, HighCodesCountAsUnsigned) {
  // Check byte: 2 + 128 + 255 = 385, 129 modulo 256; entries (255 + 129) and (128 + 129).
  const Keystream key = derive_keystream("\x80\xFF");
  EXPECT_EQ(key.check, 129);
  EXPECT_EQ(entries(key), (std::vector<int>{128, 1}));
}

TEST(Keystream, SameCharactersInAnotherOrderGiveAnotherKeystream) {
  const Keystream abc = derive_keystream("abc");
  for (const char* other : {"cba", "bca", "acb"}) {
    const Keystream key = derive_keystream(other);
    // A sum does not depend on order, so the check stays at 41 and only the positions of the
    // entries can differ.
    EXPECT_EQ(key.check, abc.check) << other;
    EXPECT_NE(entries(key), entries(abc)) << other;
  }
}

TEST(Keystream, OneChangedCharacterChangesEveryEntry) {
  const Keystream a = derive_keystream("correct horse battery");
  const Keystream b = derive_keystream("correct horse batterz");
  ASSERT_EQ(a.length, b.length);
  // Going from 'y' to 'z' raises the check by one and so every entry by one; entry 0, which holds
  // that last character, rises by two.
  for (int p = 0; p < a.length; ++p) EXPECT_NE(a.shift(p), b.shift(p)) << "entry " << p;
}

TEST(Keystream, UsesAtMostFourHundredCharacters) {
  const std::string long_sequence = random_bytes(450, 7);
  const Keystream whole = derive_keystream(long_sequence);
  const Keystream cut = derive_keystream(long_sequence.substr(0, 400));
  EXPECT_EQ(whole.length, 400);
  // Holds only if the cut comes before the check is computed, since the check takes in both the
  // length and the characters.
  EXPECT_EQ(entries(whole), entries(cut));
  EXPECT_EQ(derive_keystream("").length, 0);
}

// Byte i of the stream moves by entry i modulo the length, however the stream is cut into blocks:
// sequence lengths that do not divide the inner block, sizes around it, and pieces of
// awkward sizes.
TEST(BlockTransform, ByteIUsesEntryIModuloTheLengthAcrossBlockBoundaries) {
  constexpr size_t kInner = BlockTransform::kInner;
  const std::vector<std::vector<size_t>> piecings = {
      {}, {1}, {kInner - 1}, {kInner + 1}, {3, kInner, 5 * kInner + 7}, {256 * 1024 + 1}};
  const std::vector<size_t> sizes = {1,          kInner - 1,     kInner,
                                     kInner + 1, 3 * kInner + 5, 256 * 1024 + 401};
  for (size_t length : {size_t{1}, size_t{3}, size_t{7}, size_t{256}, size_t{399}, size_t{400}}) {
    const Keystream key = derive_keystream(random_bytes(length, static_cast<uint32_t>(length)));
    for (size_t size : sizes) {
      const std::string data = random_bytes(size, static_cast<uint32_t>(size));
      std::string expected = data;
      // The reference needs no state: with length 3, byte 4 takes entry 1. The cast back to char
      // drops the carry.
      for (size_t i = 0; i < size; ++i)
        expected[i] = static_cast<char>(static_cast<uint8_t>(data[i]) + key.shift(i % length));
      for (const auto& pieces : piecings) {
        const std::string got = transformed(key, Direction::kEncrypt, data, pieces);
        ASSERT_TRUE(got == expected) << "sequence length " << length << ", size " << size << ", "
                                     << pieces.size() << " piece sizes";
      }
    }
  }
}

TEST(BlockTransform, UnencryptUndoesEncryptForEverySequenceLength) {
  const std::string data = random_bytes(3 * BlockTransform::kInner + 11, 99);
  for (size_t length : {size_t{1}, size_t{2}, size_t{399}, size_t{400}, size_t{401}}) {
    const std::string sequence = random_bytes(length, static_cast<uint32_t>(length) + 5);
    const Keystream key = derive_keystream(sequence);
    const std::string scrambled = transformed(key, Direction::kEncrypt, data);
    // Needs at least one entry that is not zero. With a single character this is certain, as its
    // shift is odd.
    EXPECT_NE(scrambled, data) << "length " << length;
    EXPECT_EQ(transformed(key, Direction::kUnencrypt, scrambled, {1000}), data)
        << "length " << length;
  }
}

TEST(BlockTransform, CopiesWithoutAShift) {
  const std::string data = random_bytes(10000, 3);
  const Keystream key = derive_keystream("sequence");
  EXPECT_EQ(transformed(key, Direction::kCopy, data), data);
  // An empty sequence has length 0, so there is no entry to pick and the bytes must pass through
  // unchanged even when encrypting.
  EXPECT_EQ(transformed(derive_keystream(""), Direction::kEncrypt, data), data) << "empty sequence";
}

}  // namespace
}  // namespace quindora
