// The hybrid KEM and HPKE's key schedule against the published known-answer vectors of
// MLKEM768-X25519 (tests/data/hpke/hpke-pq.json, with its licence beside it): the suite
// with HKDF-SHA-256 and ChaCha20-Poly1305 is age's; the one with SHAKE256 has a key
// schedule of its own but the same KEM, so its KEM fields are checked too.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cipher/age/post_quantum/hpke.h"
#include "cipher/age/post_quantum/hybrid_kem.h"

namespace {

using namespace quindora::age::pq;
using Bytes = std::vector<uint8_t>;

Bytes unhex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

template <size_t N>
std::array<uint8_t, N> fixed(const nlohmann::json& entry, const char* field) {
  const Bytes bytes = unhex(entry.at(field).get<std::string>());
  std::array<uint8_t, N> out{};
  EXPECT_EQ(bytes.size(), N) << field;
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

Bytes bytes_of(const nlohmann::json& entry, const char* field) {
  return unhex(entry.at(field).get<std::string>());
}

// The vectors of the KEM 0x647a with the given key schedule.
nlohmann::json suite(uint16_t kdf_id) {
  std::ifstream in(std::string(QUINDORA_SOURCE_DIR) + "/tests/data/hpke/hpke-pq.json");
  const nlohmann::json all = nlohmann::json::parse(in);
  for (const nlohmann::json& entry : all) {
    if (entry.at("kem_id") == kKemId && entry.at("kdf_id") == kdf_id && entry.at("mode") == 0) {
      return entry;
    }
  }
  ADD_FAILURE() << "no vectors of the KEM with kdf_id " << kdf_id;
  return nlohmann::json::object();
}

Bytes as_bytes(std::span<const uint8_t> span) {
  return Bytes(span.begin(), span.end());
}

class HybridKem : public ::testing::TestWithParam<uint16_t> {};

TEST_P(HybridKem, KeysEncapsulationAndDecapsulationAgree) {
  const nlohmann::json v = suite(GetParam());
  ASSERT_FALSE(v.empty());
  const Seed seed = fixed<kSeedSize>(v, "skRm");
  const Recipient recipient = fixed<kRecipientSize>(v, "pkRm");
  EXPECT_EQ(recipient_of(seed), recipient);
  EXPECT_TRUE(valid_recipient(recipient));

  const auto made = encapsulate(recipient, fixed<kEncapsulationRandomSize>(v, "ikmE"));
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(as_bytes(made->enc), bytes_of(v, "enc"));
  EXPECT_EQ(as_bytes(made->shared_secret), bytes_of(v, "shared_secret"));

  const auto opened = decapsulate(seed, fixed<kEncapsulationSize>(v, "enc"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(as_bytes(*opened), bytes_of(v, "shared_secret"));

  // With fresh random numbers, the two sides still agree, on another secret.
  const auto fresh = encapsulate(recipient);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_NE(as_bytes(fresh->enc), bytes_of(v, "enc"));
  EXPECT_EQ(decapsulate(seed, fresh->enc), fresh->shared_secret);
}

INSTANTIATE_TEST_SUITE_P(Suites, HybridKem, ::testing::Values(uint16_t{1}, uint16_t{17}),
                         [](const auto& info) { return "kdf_" + std::to_string(info.param); });

TEST(Hpke, KeyScheduleAndMessagesAgree) {
  const nlohmann::json v = suite(kKdfId);
  ASSERT_FALSE(v.empty());
  const HpkeKeys keys =
      key_schedule(fixed<kSharedSecretSize>(v, "shared_secret"), bytes_of(v, "info"));
  EXPECT_EQ(as_bytes(keys.key), bytes_of(v, "key"));
  EXPECT_EQ(as_bytes(keys.base_nonce), bytes_of(v, "base_nonce"));

  const nlohmann::json& messages = v.at("encryptions");
  ASSERT_FALSE(messages.empty());
  for (size_t i = 0; i < messages.size(); ++i) {
    const nlohmann::json& m = messages[i];
    const Bytes aad = bytes_of(m, "aad");
    const Bytes sealed = bytes_of(m, "ct");
    EXPECT_EQ(seal_message(keys, i, aad, bytes_of(m, "pt")), sealed) << "message " << i;
    EXPECT_EQ(open_message(keys, i, aad, sealed), bytes_of(m, "pt")) << "message " << i;
    // The same message under another number, or with one bit changed, does not open.
    EXPECT_FALSE(open_message(keys, i + 1, aad, sealed).has_value()) << "message " << i;
    Bytes flipped = sealed;
    flipped[i % flipped.size()] ^= 0x01;
    EXPECT_FALSE(open_message(keys, i, aad, flipped).has_value()) << "message " << i;
  }
}

// A low-order X25519 half: the recipient's refused, and so is an encapsulation's. The
// points of order 1 (zero) and of order 8.
class LowOrder : public ::testing::TestWithParam<std::string> {};

TEST_P(LowOrder, PointIsRefused) {
  const nlohmann::json v = suite(kKdfId);
  ASSERT_FALSE(v.empty());
  const Bytes point = unhex(GetParam());
  ASSERT_EQ(point.size(), kX25519Size);

  Recipient recipient = fixed<kRecipientSize>(v, "pkRm");
  std::copy(point.begin(), point.end(), recipient.end() - kX25519Size);
  EXPECT_FALSE(valid_recipient(recipient));
  EXPECT_FALSE(encapsulate(recipient, fixed<kEncapsulationRandomSize>(v, "ikmE")).has_value());

  Encapsulation enc = fixed<kEncapsulationSize>(v, "enc");
  std::copy(point.begin(), point.end(), enc.end() - kX25519Size);
  EXPECT_FALSE(decapsulate(fixed<kSeedSize>(v, "skRm"), enc).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Points, LowOrder,
    ::testing::Values("0000000000000000000000000000000000000000000000000000000000000000",
                      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"));

// An encapsulation key whose first coefficient is 4095, not below ML-KEM's modulus 3329:
// FIPS 203's input check refuses it, and so does this KEM.
TEST(HybridKem, EncapsulationKeyOutOfRangeIsRefused) {
  const nlohmann::json v = suite(kKdfId);
  ASSERT_FALSE(v.empty());
  Recipient recipient = fixed<kRecipientSize>(v, "pkRm");
  recipient[0] = 0xff;
  recipient[1] |= 0x0f;
  EXPECT_FALSE(valid_recipient(recipient));
  EXPECT_FALSE(encapsulate(recipient, fixed<kEncapsulationRandomSize>(v, "ikmE")).has_value());
}

// A changed ML-KEM ciphertext still decapsulates (ML-KEM's implicit rejection) but to
// another secret, so the file key it wrapped does not open.
TEST(HybridKem, ChangedCiphertextGivesAnotherSecret) {
  const nlohmann::json v = suite(kKdfId);
  ASSERT_FALSE(v.empty());
  Encapsulation enc = fixed<kEncapsulationSize>(v, "enc");
  enc[100] ^= 0x80;
  const auto opened = decapsulate(fixed<kSeedSize>(v, "skRm"), enc);
  ASSERT_TRUE(opened.has_value());
  EXPECT_NE(as_bytes(*opened), bytes_of(v, "shared_secret"));
}

}  // namespace
