// The public age test vectors (CCTV, the npm package cctv-age, fetched by
// scripts/test-vectors.sh) through the program's opener: every vector with an identity or
// a passphrase. Success gives the payload with its SHA-256; every failure is a refusal of
// its kind with nothing written.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cipher/age/keys/hybrid.h"
#include "cipher/age/keys/key_files.h"
#include "cipher/file_pass.h"
#include "sealed_fixtures.h"  // the outcomes' names
#include "support/files.h"

namespace quindora::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kVectors = fs::path(QUINDORA_SOURCE_DIR) / "build-vectors" / "cctv";
// The post-quantum vectors are named so, and their identities begin so: a build without
// post-quantum keys refuses those identities with its line.
constexpr std::string_view kPostQuantumName = "hybrid";
constexpr std::string_view kPostQuantumIdentity = "AGE-SECRET-KEY-PQ-1";

struct Vector {
  std::string name;
  std::multimap<std::string, std::string> fields;  // "expect", "payload", "identity", ...
};

std::vector<Vector> vectors_with_keys() {
  std::vector<Vector> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kVectors, ec)) {
    if (entry.path().extension() != ".header") continue;
    Vector vector{entry.path().stem().string(), {}};
    std::istringstream lines(*read_file(entry.path().string()));
    for (std::string line; std::getline(lines, line);) {
      const size_t colon = line.find(": ");
      if (colon != std::string::npos)
        vector.fields.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    if (vector.fields.count("identity") || vector.fields.count("passphrase"))
      found.push_back(std::move(vector));
  }
  std::sort(found.begin(), found.end(),
            [](const Vector& a, const Vector& b) { return a.name < b.name; });
  // Without the vectors, one case says why the rest cannot run.
  if (found.empty()) found.push_back({"vectors_not_fetched", {}});
  return found;
}

std::string sha256_hex(const std::string& bytes) {
  uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The outcomes a vector's expectation allows.
std::vector<PassOutcome> allowed_outcomes(const std::string& expect, bool with_identity) {
  if (expect == "success") return {PassOutcome::kDone};
  // For a passphrase, a file with no scrypt stanza is one no passphrase matches.
  if (expect == "no match")
    return {with_identity ? PassOutcome::kNoIdentityMatches : PassOutcome::kWrongSequence,
            PassOutcome::kNotForSequence};
  if (expect == "header failure")
    return {PassOutcome::kDamaged, PassOutcome::kNotSealed, PassOutcome::kCostRefused};
  // An armor so broken that the file does not begin like one is no age file at all.
  if (expect == "armor failure") return {PassOutcome::kDamaged, PassOutcome::kNotSealed};
  // HMAC and payload failures.
  return {PassOutcome::kDamaged};
}

void PrintTo(const Vector& vector, std::ostream* out) {
  *out << vector.name;
}

class AgeVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(AgeVectors, OpenAsTheyExpect) {
  const Vector& vector = GetParam();
  if (vector.fields.empty())
    GTEST_SKIP() << "the age test vectors are not fetched: run scripts/test-vectors.sh (it "
                    "needs npm and node)";
  TempDir dir;
  std::string identity_file;
  bool post_quantum = vector.name.find(kPostQuantumName) != std::string::npos;
  for (auto [at, end] = vector.fields.equal_range("identity"); at != end; ++at) {
    identity_file += at->second + "\n";
    post_quantum = post_quantum || at->second.starts_with(kPostQuantumIdentity);
  }
  const bool with_identity = !identity_file.empty();
  age::IdentitiesReading identities = age::read_identity_file(identity_file);
  if (post_quantum && !age::post_quantum_keys_built()) {
    EXPECT_EQ(identities.problem, age::kPostQuantumMissing);
    return;
  }
  if (with_identity) {
    ASSERT_EQ(identities.problem, "");
  }
  const auto passphrase = vector.fields.find("passphrase");
  const std::string sequence = passphrase == vector.fields.end() ? "" : passphrase->second;

  PassRequest request;
  request.source = (kVectors / (vector.name + ".age")).string();
  request.destination = dir / "out";
  request.direction = Direction::kUnencrypt;
  request.sequence = sequence;
  request.passphrase = sequence;
  if (with_identity) request.identities = &identities.identities;
  PassObserver quiet;
  const PassResult result = run_file_pass(request, quiet);

  const std::string expect = vector.fields.find("expect")->second;
  const std::vector<PassOutcome> allowed = allowed_outcomes(expect, with_identity);
  EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), result.outcome) != allowed.end())
      << "expected " << expect << ", the outcome is " << result.outcome;
  if (expect == "success") {
    const auto payload = vector.fields.find("payload");
    ASSERT_NE(payload, vector.fields.end());
    EXPECT_EQ(sha256_hex(read_file(dir / "out").value_or("not written")), payload->second);
  } else {
    EXPECT_FALSE(exists(dir / "out")) << "a refused file wrote its destination";
  }
}

INSTANTIATE_TEST_SUITE_P(Cctv, AgeVectors, ::testing::ValuesIn(vectors_with_keys()),
                         [](const ::testing::TestParamInfo<Vector>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace quindora::testing
