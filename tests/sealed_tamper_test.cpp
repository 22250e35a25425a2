// Every change to a sealed file is refused with its reason, and nothing unverified is
// written: a header that fails writes nothing, a chunk that fails writes at most the
// verified chunks before it (which the caller then discards with the temporary file).
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "cipher/keystream.h"
#include "sealed_fixtures.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::cheap_options;
using testing::kChunk;
using testing::kHeader;
using testing::kSealedChunk;
using testing::open_text;
using testing::random_bytes;
using testing::seal_text;
namespace format = sealed::format;

constexpr std::string_view kSequence = "tamper table";
constexpr size_t kTag = format::kTagSize;
// Three chunks: two full ones and a short last one.
constexpr size_t kLastSize = 1000;
// Chunks 0 and 1 are full and chunk 2 holds 1000 bytes. The verified_chunks counts in kTampers
// rest on this layout, so changing the number of chunks means working them out again.
constexpr size_t kPlainSize = 2 * kChunk + kLastSize;

// Offset of a sealed chunk's first byte. Sealed chunks lie back to back after the header, each
// followed by its tag, so chunk_at(1) is also where chunk 0's tag ends, and chunk_at(2) - 1 is the
// last byte of chunk 1's tag.
size_t chunk_at(size_t index) {
  return kHeader + index * kSealedChunk;
}

// substr stops at the end of the string, so for index 2 of the three-chunk file this gives the
// short chunk, 1000 bytes and its tag, rather than a full kSealedChunk.
std::string chunk_of(const std::string& file, size_t index) {
  return file.substr(chunk_at(index), kSealedChunk);
}

// Toggling the lowest bit changes the byte whatever it held, which storing a fixed value would not
// guarantee. The offset must lie inside the file.
void flip(std::string& file, size_t at) {
  file[at] = static_cast<char>(file[at] ^ 0x01);
}

// Overwrites four bytes in the header's little-endian order, the cast keeping the low byte of each
// shift: 300 becomes 2c 01 00 00. The four bytes must exist already, as the string does not grow.
void put_u32(std::string& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

struct Tamper {
  const char* name;
  // Edits the test's own copy in place and may shorten or lengthen it.
  std::function<void(std::string&)> change;
  PassOutcome expected;
  // Position and being last both go into a chunk's nonce, so a chunk fails when either changes.
  // Cut at chunk_at(1), the file ends with chunk 0, which was sealed as not the last: 0 verified.
  // With chunk 0 inserted twice, the copy fails at index 1: 1 verified. With a full chunk
  // appended, the short chunk 2 is filled up with foreign bytes and fails at index 2: 2 verified.
  size_t verified_chunks;  // chunks before the first one that fails
};

// The header offsets used here are the magic at 0 to 7, the version at 8, passes at 9 to 12,
// memory at 13 to 16, the salt from 17, the file nonce from 33 and the MAC from 49 to 80. The
// checks run in that order, which decides the outcome: a cost out of bounds is refused as such,
// while one changed within bounds, such as 2 passes, gets as far as the MAC and looks like a wrong
// sequence. Setting byte 12 to 1 asks for at least 16777216 passes.
const Tamper kTampers[] = {
    {"MagicFirstByte", [](std::string& f) { flip(f, 0); }, PassOutcome::kNotSealed, 0},
    {"MagicLastByte", [](std::string& f) { flip(f, 7); }, PassOutcome::kNotSealed, 0},
    {"VersionZero", [](std::string& f) { f[8] = 0; }, PassOutcome::kNotSealed, 0},
    {"VersionTwo", [](std::string& f) { f[8] = 2; }, PassOutcome::kNotSealed, 0},
    {"PassesRaised", [](std::string& f) { put_u32(f, 9, 2); }, PassOutcome::kWrongSequence, 0},
    {"PassesZero", [](std::string& f) { put_u32(f, 9, 0); }, PassOutcome::kCostRefused, 0},
    {"PassesAboveLimit", [](std::string& f) { put_u32(f, 9, 9); }, PassOutcome::kCostRefused, 0},
    {"PassesHighByte", [](std::string& f) { f[12] = 1; }, PassOutcome::kCostRefused, 0},
    {"MemoryRaised", [](std::string& f) { put_u32(f, 13, 16); }, PassOutcome::kWrongSequence, 0},
    {"MemoryBelowMinimum", [](std::string& f) { put_u32(f, 13, 7); }, PassOutcome::kCostRefused, 0},
    {"MemoryAboveLimit", [](std::string& f) { put_u32(f, 13, (1u << 20) + 1); },
     PassOutcome::kCostRefused, 0},
    {"MemoryHighByte", [](std::string& f) { f[16] = '\x80'; }, PassOutcome::kCostRefused, 0},
    {"SaltFirstByte", [](std::string& f) { flip(f, 17); }, PassOutcome::kWrongSequence, 0},
    {"SaltLastByte", [](std::string& f) { flip(f, 32); }, PassOutcome::kWrongSequence, 0},
    {"FileNonceFirstByte", [](std::string& f) { flip(f, 33); }, PassOutcome::kWrongSequence, 0},
    {"FileNonceLastByte", [](std::string& f) { flip(f, 48); }, PassOutcome::kWrongSequence, 0},
    {"MacFirstByte", [](std::string& f) { flip(f, 49); }, PassOutcome::kWrongSequence, 0},
    {"MacLastByte", [](std::string& f) { flip(f, 80); }, PassOutcome::kWrongSequence, 0},

    {"FirstChunkFirstByte", [](std::string& f) { flip(f, chunk_at(0)); }, PassOutcome::kDamaged, 0},
    {"FirstChunkMiddleByte", [](std::string& f) { flip(f, chunk_at(0) + kChunk / 2); },
     PassOutcome::kDamaged, 0},
    {"FirstChunkTag", [](std::string& f) { flip(f, chunk_at(0) + kChunk + 3); },
     PassOutcome::kDamaged, 0},
    {"MiddleChunkByte", [](std::string& f) { flip(f, chunk_at(1) + 12345); }, PassOutcome::kDamaged,
     1},
    {"MiddleChunkTag", [](std::string& f) { flip(f, chunk_at(2) - 1); }, PassOutcome::kDamaged, 1},
    {"LastChunkByte", [](std::string& f) { flip(f, chunk_at(2)); }, PassOutcome::kDamaged, 2},
    {"LastChunkTagFirstByte", [](std::string& f) { flip(f, f.size() - kTag); },
     PassOutcome::kDamaged, 2},
    {"LastChunkTagLastByte", [](std::string& f) { flip(f, f.size() - 1); }, PassOutcome::kDamaged,
     2},

    {"CutToNothing", [](std::string& f) { f.clear(); }, PassOutcome::kNotSealed, 0},
    {"CutInsideTheMagic", [](std::string& f) { f.resize(5); }, PassOutcome::kNotSealed, 0},
    {"CutAfterTheMagic", [](std::string& f) { f.resize(8); }, PassOutcome::kDamaged, 0},
    {"CutInsideTheHeader", [](std::string& f) { f.resize(50); }, PassOutcome::kDamaged, 0},
    {"CutAfterTheHeader", [](std::string& f) { f.resize(kHeader); }, PassOutcome::kDamaged, 0},
    {"CutInsideTheFirstChunk", [](std::string& f) { f.resize(chunk_at(0) + 1000); },
     PassOutcome::kDamaged, 0},
    {"CutAfterTheFirstChunk", [](std::string& f) { f.resize(chunk_at(1)); }, PassOutcome::kDamaged,
     0},
    {"CutInsideTheMiddleChunk", [](std::string& f) { f.resize(chunk_at(1) + kChunk); },
     PassOutcome::kDamaged, 1},
    {"CutAfterTheMiddleChunk", [](std::string& f) { f.resize(chunk_at(2)); }, PassOutcome::kDamaged,
     1},
    {"CutToLessThanATag", [](std::string& f) { f.resize(chunk_at(2) + kTag - 1); },
     PassOutcome::kDamaged, 2},
    {"CutTheLastByte", [](std::string& f) { f.pop_back(); }, PassOutcome::kDamaged, 2},

    {"FirstChunkDropped", [](std::string& f) { f.erase(chunk_at(0), kSealedChunk); },
     PassOutcome::kDamaged, 0},
    {"MiddleChunkDropped", [](std::string& f) { f.erase(chunk_at(1), kSealedChunk); },
     PassOutcome::kDamaged, 1},
    {"FirstTwoChunksSwapped",
     [](std::string& f) {
       // Saved before the next line overwrites it. Both chunks are full, so the replacements keep
       // the file's length and what fails is the order alone.
       const std::string first = chunk_of(f, 0);
       f.replace(chunk_at(0), kSealedChunk, chunk_of(f, 1));
       f.replace(chunk_at(1), kSealedChunk, first);
     },
     PassOutcome::kDamaged, 0},
    {"FirstChunkTwice", [](std::string& f) { f.insert(chunk_at(1), chunk_of(f, 0)); },
     PassOutcome::kDamaged, 1},
    {"MiddleChunkTwice", [](std::string& f) { f.insert(chunk_at(2), chunk_of(f, 1)); },
     PassOutcome::kDamaged, 2},
    {"LastChunkTwice", [](std::string& f) { f += f.substr(chunk_at(2)); }, PassOutcome::kDamaged,
     2},
    {"OneByteAppended", [](std::string& f) { f += '\0'; }, PassOutcome::kDamaged, 2},
    {"TagSizeAppended", [](std::string& f) { f += std::string(kTag, '\0'); }, PassOutcome::kDamaged,
     2},
    {"FullChunkAppended", [](std::string& f) { f += chunk_of(f, 1); }, PassOutcome::kDamaged, 2},
};

// Points into kTampers, which lives as long as the program, so copying a case copies no callable.
struct TamperCase {
  const Tamper* tamper;
  unsigned threads;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing parameter;
// without it the struct would be shown as raw bytes.
void PrintTo(const TamperCase& tamper_case, std::ostream* out) {
  *out << tamper_case.tamper->name << " on " << tamper_case.threads << " threads";
}

// The plaintext and its sealed file are made once and shared by every case, so a test must copy
// file_ before changing it.
class SealedTamper : public ::testing::TestWithParam<TamperCase> {
 protected:
  static void SetUpTestSuite() {
    plain_ = new std::string(random_bytes(kPlainSize, 11));
    const auto sealed_file = seal_text(*plain_, kSequence);
    // A fatal assertion returns from this function at once, so file_ is set only after a
    // successful sealing.
    ASSERT_EQ(sealed_file.result.outcome, PassOutcome::kDone);
    file_ = new std::string(sealed_file.output);
  }
  static void TearDownTestSuite() {
    delete plain_;
    delete file_;
  }
  static std::string* plain_;
  static std::string* file_;
};

std::string* SealedTamper::plain_ = nullptr;
std::string* SealedTamper::file_ = nullptr;

// The output a refused file may leave: whole verified chunks from the start, no more.
void expect_only_verified(const std::string& output, const std::string& plain,
                          size_t verified_chunks) {
  // An upper bound and not an equality: a pass that stops before writing everything it verified is
  // accepted too.
  EXPECT_LE(output.size(), verified_chunks * kChunk);
  // The chunks that may be written here are full ones, so a remainder would mean part of a chunk
  // got out.
  EXPECT_EQ(output.size() % kChunk, 0u);
  // Compares the output with a prefix of the plaintext of the same length; empty output passes.
  EXPECT_TRUE(plain.compare(0, output.size(), output) == 0) << "output that is not the plaintext";
}

TEST_P(SealedTamper, IsRefusedWithItsReason) {
  const Tamper& tamper = *GetParam().tamper;
  std::string file = *file_;
  // The change is applied before opening, and the same edited bytes are then tried under each
  // thread count, so the outcome must not depend on how the work is split.
  tamper.change(file);
  const auto opened = open_text(file, kSequence, cheap_options(GetParam().threads));
  EXPECT_EQ(opened.result.outcome, tamper.expected);
  expect_only_verified(opened.output, *plain_, tamper.verified_chunks);
}

std::vector<TamperCase> all_cases() {
  std::vector<TamperCase> cases;
  // One thread covers the serial pass and four the parallel one.
  for (const unsigned threads : {1u, 4u})
    std::transform(std::begin(kTampers), std::end(kTampers), std::back_inserter(cases),
                   [threads](const Tamper& tamper) {
                     return TamperCase{&tamper, threads};
                   });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SealedTamper, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores, which is why the table's names have no spaces:
                           // MagicFirstByteThreads1, MagicFirstByteThreads4.
                           return std::string(info.param.tamper->name) + "Threads" +
                                  std::to_string(info.param.threads);
                         });

// When the last chunk is full, anything after it turns it into a chunk that is not the
// last, which it was not sealed as.
TEST(SealedTamperFullLastChunk, BytesAfterItAreRefused) {
  const std::string plain = random_bytes(2 * kChunk, 12);
  const std::string file = seal_text(plain, kSequence).output;
  // Shows that the file opens untouched, so the refusals below come from the added bytes.
  ASSERT_EQ(open_text(file, kSequence).result.outcome, PassOutcome::kDone);
  for (const std::string& extra :
       {std::string(1, 'x'), std::string(kTag, '\0'), file.substr(chunk_at(1))}) {
    const auto opened = open_text(file + extra, kSequence, cheap_options(3));
    EXPECT_EQ(opened.result.outcome, PassOutcome::kDamaged) << extra.size();
    // Chunk 0 still verifies. Chunk 1 was sealed as the last but now has bytes after it, so it is
    // opened as not the last and fails, leaving at most one chunk.
    expect_only_verified(opened.output, plain, 1);
  }
}

// A wrong sequence is told apart by the header MAC, before any chunk is opened.
TEST(SealedWrongSequence, IsRefusedBeforeAnythingIsWritten) {
  const std::string file = seal_text(random_bytes(kChunk + 5, 13), kSequence).output;
  // Near misses in case, a trailing space and a missing letter show that the sequence is used byte
  // for byte, with no trimming or folding; the empty sequence is refused like the others.
  for (const std::string_view wrong :
       {"tamper tablE", "tamper table ", "tamper tabl", "", "an entirely different sequence"}) {
    const auto opened = open_text(file, wrong);
    EXPECT_EQ(opened.result.outcome, PassOutcome::kWrongSequence) << wrong;
    EXPECT_TRUE(opened.output.empty());
  }
}

// Files that only begin like a sealed file: a classic file and random bytes after the
// magic, with the version and a cost in bounds too.
TEST(SealedLookalike, IsRefusedWithNothingWritten) {
  const std::string magic(format::kMagic.begin(), format::kMagic.end());
  // The classic encryption of a plaintext chosen so that its output begins with the magic.
  std::string classic = magic + random_bytes(3000, 14);
  // A fixed version byte other than 1, so that the expected outcome does not hang on what the
  // random bytes put there.
  classic[8] = 7;
  // Unencrypting and then encrypting with the same key gives back the chosen bytes, which proves
  // that a plaintext exists whose classic encryption begins with the magic.
  const Keystream key = derive_keystream("classic sequence");
  BlockTransform down(key, Direction::kUnencrypt);
  down.apply(reinterpret_cast<uint8_t*>(classic.data()), classic.size());
  BlockTransform up(key, Direction::kEncrypt);
  up.apply(reinterpret_cast<uint8_t*>(classic.data()), classic.size());
  ASSERT_EQ(classic.substr(0, 8), magic);

  // Bytes 9 to 16 stay random, and the expected refusal relies on this seed giving a cost out of
  // bounds. Another seed could need another expectation.
  std::string versioned = magic + random_bytes(3000, 15);
  versioned[8] = 1;
  // Differs from versioned in the cost alone: 1 pass and memory 8, the smallest that sealing
  // accepts. That carries it past the cost check to the MAC, which random bytes do not match.
  std::string in_bounds = versioned;
  put_u32(in_bounds, 9, 1);
  put_u32(in_bounds, 13, 8);
  const struct {
    const char* name;
    std::string file;
    PassOutcome expected;
  } lookalikes[] = {{"classic", classic, PassOutcome::kNotSealed},
                    {"version 1", versioned, PassOutcome::kCostRefused},
                    {"cost in bounds", in_bounds, PassOutcome::kWrongSequence},
                    {"no magic", random_bytes(3000, 16), PassOutcome::kNotSealed}};
  for (const auto& lookalike : lookalikes) {
    const auto opened = open_text(lookalike.file, kSequence);
    EXPECT_EQ(opened.result.outcome, lookalike.expected) << lookalike.name;
    EXPECT_TRUE(opened.output.empty()) << lookalike.name;
  }
}

// The reader's limit on the cost is its own: a file sealed with more than it accepts is
// refused before any key is derived.
TEST(SealedCostLimit, AHeaderAskingForMoreThanTheLimitIsRefused) {
  sealed::Options costly = cheap_options();
  // Passes equal the strict reader's limit of 2, so it is the memory, 64 against 32, that causes
  // the refusal.
  costly.cost = {2, 64};
  const std::string file = seal_text("x", kSequence, costly).output;
  sealed::Options strict = cheap_options();
  strict.max_cost = {2, 32};
  const auto opened = open_text(file, kSequence, strict);
  EXPECT_EQ(opened.result.outcome, PassOutcome::kCostRefused);
  // A zero duration is the sign that the derivation did not run: the cost has to be checked first,
  // or a header could make the reader spend the time and memory it asks for.
  EXPECT_EQ(opened.result.key_derivation.count(), 0);
  // The same file opens under the default limit, so nothing else was wrong with it.
  EXPECT_EQ(open_text(file, kSequence).result.outcome, PassOutcome::kDone);
}

// An empty last chunk after a full one is never written; one made with the right key is
// still refused, so every plaintext has exactly one sealed form of its length.
TEST(SealedEmptyLastChunk, IsRefusedAfterAFullChunk) {
  const std::string plain = random_bytes(kChunk, 17);
  std::string file = seal_text(plain, kSequence).output;
  // This test calls libsodium directly, so it initializes the library itself. The result is 0 the
  // first time and 1 when that was done already; a negative value is failure.
  ASSERT_EQ(sodium_init() >= 0, true);
  format::HeaderBytes header_bytes;
  // The header is kept unchanged, MAC included, so the rebuilt file passes the header checks and
  // the refusal has to come from its chunks.
  std::memcpy(header_bytes.data(), file.data(), kHeader);
  const format::Header header = format::decode(header_bytes);
  format::Keys keys;
  ASSERT_TRUE(format::derive_keys(testing::as_bytes(kSequence), header, keys));
  // Chunk 0 sealed again as not the last, then an empty last chunk 1.
  std::string rebuilt = file.substr(0, kHeader);
  // The original chunk 0 cannot be reused: it was the whole plaintext and so was sealed as the
  // last. Here index 0 gets a nonce marked as not last and index 1 one marked as last.
  for (const auto& [index, bytes] : {std::pair<uint64_t, std::string>{0, plain}, {1, ""}}) {
    // Room for the ciphertext and the tag behind it; for the empty chunk that is the tag alone.
    std::string out(bytes.size() + kTag, '\0');
    const auto nonce = format::chunk_nonce(header, index, index == 1);
    unsigned long long size = 0;
    // The whole header is the associated data, which ties each chunk to it. The null argument is
    // the secret nonce, which this construction does not use.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<uint8_t*>(out.data()), &size,
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), header_bytes.data(),
        header_bytes.size(), nullptr, nonce.data(), keys.payload);
    rebuilt += out;
  }
  const auto opened = open_text(rebuilt, kSequence);
  EXPECT_EQ(opened.result.outcome, PassOutcome::kDamaged);
  // Chunk 0 is genuine and may be written; the empty chunk after it has a valid tag and must still
  // make the pass fail.
  expect_only_verified(opened.output, plain, 1);
}

}  // namespace
}  // namespace quindora
