// The public age test vectors (CCTV, the npm package cctv-age, installed by
// scripts/test-vectors.sh) through the program's opener: every vector with an identity or
// a passphrase. Success gives the payload with its SHA-256; every failure is a refusal of
// its kind with nothing written.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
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

// The post-quantum vectors are named so, and their identities begin so.
constexpr std::string_view kPostQuantumName = "hybrid";
constexpr std::string_view kPostQuantumIdentity = "AGE-SECRET-KEY-PQ-1";

struct Vector {
  std::string name;
  std::multimap<std::string, std::string> fields;  // "expect", "payload", "identity", ...
  std::string file;                                // the age file
};

// Each vector is a file: its header lines, a blank line, the age file (scripts/test-vectors.sh).
std::vector<Vector> vectors_with_keys() {
  std::vector<Vector> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(QUINDORA_AGE_VECTORS, ec)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    const std::string text = read_file(entry.path().string()).value_or("");
    const size_t split = std::min(text.find("\n\n"), text.size());
    Vector vector{
        entry.path().filename().string(), {}, text.substr(std::min(split + 2, text.size()))};
    std::istringstream lines(text.substr(0, split));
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
  if (found.empty()) found.push_back({"vectors_not_installed", {}, {}});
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

bool post_quantum(const Vector& vector) {
  const auto identity = vector.fields.find("identity");
  return vector.name.find(kPostQuantumName) != std::string::npos ||
         (identity != vector.fields.end() && identity->second.starts_with(kPostQuantumIdentity));
}

// One vector through run_file_pass, checked against its expectation.
void check_vector(const Vector& vector) {
  TempDir dir;
  std::string identity_file;
  for (auto [at, end] = vector.fields.equal_range("identity"); at != end; ++at)
    identity_file += at->second + "\n";
  const bool with_identity = !identity_file.empty();
  age::IdentitiesReading identities = age::read_identity_file(identity_file);
  // A build without post-quantum keys refuses their identities with its line.
  if (post_quantum(vector) && !age::post_quantum_keys_built()) {
    EXPECT_EQ(identities.problem, age::kPostQuantumMissing);
    return;
  }
  if (with_identity) {
    ASSERT_EQ(identities.problem, "");
  }
  const auto passphrase = vector.fields.find("passphrase");
  const std::string sequence = passphrase == vector.fields.end() ? "" : passphrase->second;

  PassRequest request;
  write_file(dir / "in", vector.file);
  request.source = dir / "in";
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

// One test over every vector, read when it runs: the vectors are installed by a test
// fixture after the test programs are built.
TEST(AgeVectors, EveryVectorWithAnIdentityOrAPassphraseOpensAsItExpects) {
  const std::vector<Vector> vectors = vectors_with_keys();
  if (vectors.front().fields.empty())
    GTEST_SKIP() << "the age test vectors are not installed in " << QUINDORA_AGE_VECTORS
                 << " (scripts/test-vectors.sh needs node, npm and the npm registry)";
  size_t post_quantum_vectors = 0;
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.name + ": " + vector.fields.find("expect")->second);
    check_vector(vector);
    post_quantum_vectors += post_quantum(vector) ? 1 : 0;
  }
  std::cout << vectors.size() << " vectors checked, " << post_quantum_vectors
            << " of them post-quantum ("
            << (age::post_quantum_keys_built() ? "opened as they expect"
                                               : "refused: this build lacks those keys")
            << ")\n";
}

}  // namespace
}  // namespace quindora::testing
