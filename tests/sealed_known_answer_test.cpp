// Known-answer files: with the random bytes fixed and the cheapest key derivation, fixed
// inputs seal to the files in tests/data/sealed/, byte for byte, so a change of the format
// cannot go unnoticed. A reader written here from doc/sealed-format.md alone, straight on
// libsodium, opens them too: the document says what the code writes.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "sealed_fixtures.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::as_bytes;
using testing::read_file;

// The sequence holds a character beyond ASCII: CP437's a with diaeresis, byte 0x84.
constexpr std::string_view kSequence = "known \x84nswer";

std::string counting_bytes(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}

struct KnownAnswer {
  const char* file;
  std::string plain;
};

const KnownAnswer kAnswers[] = {
    {"empty.sealed", ""},
    {"short.sealed", "Sealed by Quindorall: a known answer.\n"},
    {"two-chunks.sealed", counting_bytes(testing::kChunk + 100)},
};

std::string data_path(const char* file) {
  return std::string(QUINDORA_SOURCE_DIR) + "/tests/data/sealed/" + file;
}

// Salt 00..0f, file nonce 10..1f, passes 1, memory 8 KiB.
sealed::Options known_options() {
  sealed::Options options = testing::cheap_options(2);
  options.random = testing::counting_random();
  return options;
}

TEST(SealedKnownAnswer, FixedInputsSealToTheFilesKept) {
  for (const KnownAnswer& answer : kAnswers) {
    SCOPED_TRACE(answer.file);
    const auto sealed_file = testing::seal_text(answer.plain, kSequence, known_options());
    ASSERT_EQ(sealed_file.result.outcome, PassOutcome::kDone);
    const std::optional<std::string> kept = read_file(data_path(answer.file));
    if (kept != sealed_file.output) {
      // Kept beside the test for a look, or to replace the file when the change is meant.
      const std::string written = std::string("sealed-now-") + answer.file;
      testing::write_file(written, sealed_file.output);
      ADD_FAILURE() << data_path(answer.file) << (kept ? " differs from" : " is missing;")
                    << " the bytes sealed now are in " << written;
    }
  }
}

TEST(SealedKnownAnswer, TheEngineOpensTheFilesKept) {
  for (const KnownAnswer& answer : kAnswers) {
    SCOPED_TRACE(answer.file);
    const std::optional<std::string> kept = read_file(data_path(answer.file));
    ASSERT_TRUE(kept.has_value());
    const auto opened = testing::open_text(*kept, kSequence);
    ASSERT_EQ(opened.result.outcome, PassOutcome::kDone);
    EXPECT_TRUE(opened.output == answer.plain);
  }
}

// --- A reader from the document, sharing no code with the engine -------------------------

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

const uint8_t* u8(const std::string& bytes, size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + at;
}

void keyed_hash(uint8_t out[32], const uint8_t key[32], std::string_view message) {
  crypto_generichash(out, 32, reinterpret_cast<const uint8_t*>(message.data()), message.size(), key,
                     32);
}

// The plaintext, or nothing when any step of the document's opening fails.
std::optional<std::string> open_as_documented(const std::string& file, std::string_view sequence) {
  if (sodium_init() < 0 || file.size() < 81) return std::nullopt;
  if (file.compare(0, 8, std::string("\x89QSEAL\r\n", 8)) != 0 || file[8] != 1) return std::nullopt;
  uint8_t master[32], header_key[32], payload_key[32], mac[32];
  if (crypto_pwhash(master, 32, sequence.data(), sequence.size(), u8(file, 17), le32(file, 9),
                    size_t{le32(file, 13)} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  keyed_hash(header_key, master, "quindorall sealed v1 header");
  keyed_hash(payload_key, master, "quindorall sealed v1 payload");
  crypto_generichash(mac, 32, u8(file), 49, header_key, 32);
  if (std::memcmp(mac, u8(file, 49), 32) != 0) return std::nullopt;

  std::string plain;
  size_t at = 81;
  for (uint64_t index = 0;; ++index) {
    const size_t piece = std::min<size_t>(262160, file.size() - at);
    const bool last = at + piece == file.size();
    if (piece < 16 || (last && piece == 16 && index > 0)) return std::nullopt;
    uint8_t nonce[24];
    std::memcpy(nonce, u8(file, 33), 16);
    for (int i = 0; i < 7; ++i) nonce[16 + i] = static_cast<uint8_t>(index >> (8 * (6 - i)));
    nonce[23] = last ? 1 : 0;
    std::string out(piece - 16, '\0');
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<uint8_t*>(out.data()), nullptr,
                                                   nullptr, u8(file, at), piece, u8(file), 81,
                                                   nonce, payload_key) != 0)
      return std::nullopt;
    plain += out;
    at += piece;
    if (last) return plain;
  }
}

TEST(SealedKnownAnswer, AReaderFromTheDocumentOpensThem) {
  for (const KnownAnswer& answer : kAnswers) {
    SCOPED_TRACE(answer.file);
    const std::optional<std::string> kept = read_file(data_path(answer.file));
    ASSERT_TRUE(kept.has_value());
    const std::optional<std::string> opened = open_as_documented(*kept, kSequence);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(*opened == answer.plain);
    EXPECT_EQ(kept->size(), testing::sealed_size(answer.plain.size()));
    // The header as the document lays it out for these inputs.
    EXPECT_EQ(kept->substr(0, 17), std::string("\x89QSEAL\r\n\x01\x01\0\0\0\x08\0\0\0", 17));
    EXPECT_EQ(kept->substr(17, 32), counting_bytes(32));
  }
  // The same reader refuses what the engine refuses: a changed byte, a wrong sequence.
  std::string changed = *read_file(data_path("short.sealed"));
  changed[90] = static_cast<char>(changed[90] ^ 1);
  EXPECT_FALSE(open_as_documented(changed, kSequence).has_value());
  EXPECT_FALSE(open_as_documented(*read_file(data_path("short.sealed")), "known answer"));
}

// Beyond the fixed files: the documented reader opens what the engine seals with the
// default, system-random salt and nonce, at sizes around the chunk boundary.
TEST(SealedKnownAnswer, AReaderFromTheDocumentOpensFreshFiles) {
  for (const size_t size : {size_t{0}, testing::kChunk, 3 * testing::kChunk + 1}) {
    const std::string plain = testing::random_bytes(size, 21);
    const auto sealed_file = testing::seal_text(plain, kSequence);
    ASSERT_EQ(sealed_file.result.outcome, PassOutcome::kDone);
    const std::optional<std::string> opened = open_as_documented(sealed_file.output, kSequence);
    ASSERT_TRUE(opened.has_value()) << size;
    EXPECT_TRUE(*opened == plain) << size;
  }
}

}  // namespace
}  // namespace quindora
