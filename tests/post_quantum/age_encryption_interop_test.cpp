// Post-quantum files against the peer, the npm package age-encryption (run with node,
// installed by scripts/test-vectors.sh): what this program seals to its hybrid keys opens
// there, what it seals opens here, binary and armored, with sizes on both sides of the
// 64 KiB chunk's edges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty_run.h"

namespace quindora::testing {
namespace {

namespace fs = std::filesystem;

// Installed beside the age test vectors by scripts/test-vectors.sh.
const std::string kPeerModule =
    (fs::path(QUINDORA_AGE_VECTORS).parent_path() / "npm" / "node_modules" / "age-encryption")
        .string();
const std::string kPeerScript =
    std::string(QUINDORA_SOURCE_DIR) + "/tests/post_quantum/age_encryption_peer.mjs";
// Empty, one byte, one below, at and one above the 65536-byte chunk, then two full chunks exactly,
// and 196613 bytes: three full chunks and a last one of 5.
const size_t kSizes[] = {0, 1, 65535, 65536, 65537, 2 * 65536, 3 * 65536 + 5};

// Looks in two fixed folders, not along PATH; an empty result is what makes SetUp skip the test.
std::string node() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/node";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// The peer's command; its standard output when it ends with 0, else the test fails.
std::string peer(const std::vector<std::string>& args) {
  std::vector<std::string> all = {node(), kPeerScript, kPeerModule};
  all.insert(all.end(), args.begin(), args.end());
  const PipeResult run = run_with_pipes(all, "", {}, 60000);
  // EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT: after a failure
  // the caller still goes on with whatever was printed. The message reads args[0], so `args` must
  // not be empty.
  EXPECT_TRUE(run.status.exited && run.status.code == 0) << args[0] << ": " << run.err;
  return run.out;
}

PipeResult quindora(const std::vector<std::string>& args) {
  std::vector<std::string> all = {QUINDORA_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return run_with_pipes(all, "", {}, 60000);
}

class AgeEncryptionPeer : public ::testing::TestWithParam<bool> {
 protected:
  // Runs before each test on a new fixture, so each test has its own folder and key pair. A skip
  // or a failed ASSERT here keeps the test body from running.
  void SetUp() override {
    if (node().empty()) GTEST_SKIP() << "node is not installed: the peer cannot run";
    if (!fs::exists(kPeerModule + "/package.json"))
      GTEST_SKIP() << "age-encryption is not installed in " << kPeerModule
                   << " (scripts/test-vectors.sh needs node, npm and the npm registry)";
    std::string recipient = peer({"keygen", dir_ / "identity"});
    while (!recipient.empty() && recipient.back() == '\n') recipient.pop_back();
    ASSERT_TRUE(recipient.starts_with("age1pq1")) << recipient;
    recipient_ = recipient;
  }

  bool armored() const { return GetParam(); }

  TempDir dir_;
  std::string recipient_;
};

TEST_P(AgeEncryptionPeer, OpensWhatThisProgramSeals) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string plain = random_bytes(size, static_cast<uint32_t>(size + 1));
    write_file(dir_ / "plain", plain);
    std::vector<std::string> args = {"s", dir_ / "plain", dir_ / "sealed", "-r", recipient_};
    // Index 3 is just behind the two paths: s, plain, sealed, -a, -r, recipient.
    if (armored()) args.insert(args.begin() + 3, "-a");
    const PipeResult sealed = quindora(args);
    ASSERT_TRUE(sealed.status.exited && sealed.status.code == 0) << sealed.err;
    const std::string file = read_file(dir_ / "sealed").value_or("");
    EXPECT_EQ(file.starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n"), armored());
    peer({"open", dir_ / "identity", dir_ / "sealed", dir_ / "opened"});
    // A missing file gives no value, which differs even from the empty plaintext of size 0.
    // EXPECT_TRUE keeps a failure from printing up to 196613 random bytes twice.
    EXPECT_TRUE(read_file(dir_ / "opened") == plain);
    // The next size must not find this round's output: a failed peer call does not end the loop,
    // and a stale file could be taken for its result.
    fs::remove(dir_ / "sealed");
    fs::remove(dir_ / "opened");
  }
}

TEST_P(AgeEncryptionPeer, ItsFilesOpenHere) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string plain = random_bytes(size, static_cast<uint32_t>(size + 2));
    write_file(dir_ / "plain", plain);
    std::vector<std::string> args = {"seal", recipient_, dir_ / "plain", dir_ / "sealed"};
    if (armored()) args.push_back("armor");
    peer(args);
    // The arguments are the same for both forms, so the program has to tell armored from binary by
    // the file itself.
    const PipeResult opened =
        quindora({"u", dir_ / "sealed", dir_ / "opened", "-i", dir_ / "identity"});
    ASSERT_TRUE(opened.status.exited && opened.status.code == 0) << opened.err;
    EXPECT_TRUE(read_file(dir_ / "opened") == plain);
    fs::remove(dir_ / "sealed");
    fs::remove(dir_ / "opened");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, AgeEncryptionPeer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "armored" : "binary"; });

}  // namespace
}  // namespace quindora::testing
