// The armored files of the age test vectors (the npm package cctv-age, installed by
// scripts/test-vectors.sh) through `u` with a passphrase: those for a passphrase open to the
// payload the vector names, those for a key are told as such, and every broken armor or
// header is refused with nothing written.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Each vector is a head of "key: value" lines, a blank line and then the raw bytes of the file to
// open. armored_vectors() reads the directory, splits every entry with parse() and keeps those
// whose head says "armored: yes". The test writes each body to one temporary directory, runs the
// binary on it and chooses the wanted exit status, message and output from the "passphrase" and
// "expect" fields. The directory is shared by all vectors, so the output is removed at the end of
// each turn.
struct Vector {
  std::string name;
  std::multimap<std::string, std::string> fields;  // "expect", "passphrase", "payload", ...
  std::string file;

  // An absent key gives "", the same as a key with an empty value; the test relies on this to tell
  // vectors without a passphrase.
  std::string field(const std::string& key) const {
    const auto found = fields.find(key);
    return found == fields.end() ? "" : found->second;
  }
};

Vector parse(const std::string& name, const std::string& text) {
  Vector vector{name, {}, {}};
  // Without a blank line find() gives npos, which min() turns into the length of the text: all of
  // it is then head.
  const size_t split = std::min(text.find("\n\n"), text.size());
  std::istringstream lines(text.substr(0, split));
  for (std::string line; std::getline(lines, line);) {
    // Split at the first ": ", so a value may hold another one; lines without it are passed over.
    const size_t colon = line.find(": ");
    if (colon != std::string::npos)
      vector.fields.emplace(line.substr(0, colon), line.substr(colon + 2));
  }
  // Skips the two line ends. The limit matters when no blank line was found: substr() throws for a
  // start beyond the end.
  vector.file = text.substr(std::min(split + 2, text.size()));
  return vector;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

std::vector<Vector> armored_vectors() {
  std::vector<Vector> vectors;
  std::error_code ec;
  // With `ec` a missing directory gives an empty loop instead of an exception, and the test is
  // then skipped.
  for (const auto& entry : std::filesystem::directory_iterator(QUINDORA_AGE_VECTORS, ec)) {
    const std::string name = entry.path().filename().string();
    // An unreadable entry becomes an empty text, has no "armored" field and drops out below.
    const Vector vector = parse(name, read_file(entry.path().string()).value_or(""));
    if (vector.field("armored") == "yes") vectors.push_back(vector);
  }
  return vectors;
}

TEST(AgeArmorVectors, OpenThroughTheBinaryAsTheyExpect) {
  const std::vector<Vector> vectors = armored_vectors();
  if (vectors.empty())
    GTEST_SKIP() << "the age test vectors are not installed in " << QUINDORA_AGE_VECTORS
                 << " (scripts/test-vectors.sh needs node, npm and the npm registry)";
  TempDir dir;
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name + ": " + v.field("expect"));
    write_file(dir / "in", v.file);
    const std::string passphrase = v.field("passphrase");
    // The command gets a passphrase even where the vector has none, since a file for a key must be
    // told as such whatever is typed.
    const auto run = testing::run_with_pipes({QUINDORA_BINARY, "u", dir / "in", dir / "out",
                                              passphrase.empty() ? "password" : passphrase},
                                             "", {}, 60000);
    const std::string expect = v.field("expect");
    const std::string refused = "quindora: Cannot open sealed file: " + (dir / "in") + ": ";
    if (!passphrase.empty() && expect == "success") {
      EXPECT_EQ(run.status.shell_status(), 0) << run.err;
      // The vector holds the SHA-256 of the plaintext in hex, not the plaintext itself.
      EXPECT_EQ(sha256_hex(read_file(dir / "out").value_or("")), v.field("payload"));
    } else if (passphrase.empty() &&
               (expect == "success" || expect == "no match" || expect == "payload failure")) {
      // A sound armor around a file for a key.
      EXPECT_EQ(run.status.shell_status(), 1);
      EXPECT_EQ(run.err, refused + "Sealed to a key, not to a sequence\n");
    } else {
      // The remaining expectations do not say which of the two messages applies, so either will
      // do.
      EXPECT_EQ(run.status.shell_status(), 1);
      EXPECT_TRUE(run.err == refused + "The file is damaged or cut short\n" ||
                  run.err == refused + "Not a sealed file of a known version\n")
          << run.err;
    }
    // Goes by the status the run really had, so it also covers a vector that failed against
    // expectation.
    if (run.status.shell_status() != 0) {
      EXPECT_FALSE(exists(dir / "out"));
    }
    // Most refusals leave nothing here; remove() then returns false and does not throw.
    std::filesystem::remove(dir / "out");
  }
}

}  // namespace
}  // namespace quindora
