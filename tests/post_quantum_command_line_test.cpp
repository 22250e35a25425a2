// Post-quantum keys on the command line, in whichever build this is: a build whose
// libcrypto has ML-KEM seals and opens with them and refuses a post-quantum recipient
// beside a classical one; a build without refuses each post-quantum key, and a file sealed
// to them, with one line that says so and how to get a build that has them. Never a crash,
// never a silent skip: the status and the one line on standard error are checked, and that
// nothing was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/age/base64.h"
#include "cipher/age/keys/hybrid.h"
#include "support/age_keys.h"
#include "support/files.h"
#include "support/hybrid_keys.h"
#include "support/pty_run.h"

namespace quindora::testing {
namespace {

// An age file with one mlkem768x25519 stanza: the vectors' encapsulation, a body of the
// right size that opens with no key, any MAC. Every opener stops at the stanza.
std::string hybrid_file(const HybridKeys& keys) {
  const std::vector<uint8_t> body(32, 0x5a);
  const std::vector<uint8_t> mac(32, 0);
  return "age-encryption.org/v1\n-> mlkem768x25519 " + age::base64::encode_unpadded(keys.enc) +
         "\n" + age::base64::encode_unpadded(body) + "\n--- " + age::base64::encode_unpadded(mac) +
         "\n" + std::string(32, 'p');
}

struct Case {
  std::string name;
  std::vector<std::string> args;  // after the mode, the source and the destination
  bool seal;
  // In a build with post-quantum keys, and in one without: the status and a part of the
  // line on standard error (empty: no line).
  int status_with;
  std::string line_with;
  int status_without;
  std::string line_without;
};

TEST(PostQuantumCommandLine, SealsOpensAndRefusesAsThisBuildCan) {
  const HybridKeys keys = hybrid_vector_keys();
  ASSERT_FALSE(keys.recipient.empty());
  const KeyPair classical = x25519_key_pair(1);
  TempDir dir;
  write_file(dir / "plain", "a few bytes to seal\n");
  write_file(dir / "hybrid.age", hybrid_file(keys));
  write_file(dir / "recipients", "# one post-quantum key\n" + keys.recipient + "\n");
  write_file(dir / "pq-identity", "# created: today\n" + keys.identity + "\n");
  write_file(dir / "x25519-identity", classical.identity + "\n");
  const std::string missing(age::kPostQuantumMissing);
  const std::string how(age::kPostQuantumHowToGet);
  const std::string mixed = "post-quantum recipients cannot be mixed with classical ones";

  const Case cases[] = {
      {"recipient", {"-r", keys.recipient}, true, 0, "", 2, missing},
      {"armored recipient", {"-a", "-r", keys.recipient}, true, 0, "", 2, missing},
      {"recipients file", {"-R", dir / "recipients"}, true, 0, "", 2, missing},
      {"with a classical one",
       {"-r", keys.recipient, "-r", classical.recipient},
       true,
       2,
       mixed,
       2,
       missing},
      {"classical first",
       {"-r", classical.recipient, "-r", keys.recipient},
       true,
       2,
       mixed,
       2,
       missing},
      {"identity", {"-i", dir / "pq-identity"}, false, 1, "No identity opens it", 2, missing},
      {"file for one",
       {"-i", dir / "x25519-identity"},
       false,
       1,
       "No identity opens it",
       1,
       "Post-quantum keys: not in this build; " + how},
  };
  const bool built = age::post_quantum_keys_built();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {QUINDORA_BINARY, c.seal ? "s" : "u",
                                     c.seal ? dir / "plain" : dir / "hybrid.age", dir / "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const PipeResult run = run_with_pipes(args, "");
    ASSERT_TRUE(run.status.exited);
    const int status = built ? c.status_with : c.status_without;
    const std::string& line = built ? c.line_with : c.line_without;
    EXPECT_EQ(run.status.code, status);
    if (line.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_TRUE(run.err.starts_with("quindora: ")) << run.err;
    }
    EXPECT_EQ(exists(dir / "out"), status == 0);
    if (status == 0) {
      const std::string sealed = read_file(dir / "out").value_or("");
      EXPECT_TRUE(sealed.find("\n-> mlkem768x25519 ") != std::string::npos ||
                  sealed.starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n"))
          << "the post-quantum stanza is written";
      std::remove((dir / "out").c_str());
    }
  }
}

}  // namespace
}  // namespace quindora::testing
