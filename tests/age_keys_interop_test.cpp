// Files sealed to keys travel both ways between this program and Debian's age: keys of each
// kind made by age-keygen and ssh-keygen, armored and not, several recipients at once, and
// an identity file that age sealed with a passphrase, typed here on a terminal.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/age_keys.h"
#include "support/age_tool.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora::testing {
namespace {

// Runs this program and age as child processes and compares what comes out with the plain file.
// SetUp gives each test its own folder with that file and one key of each kind. One side seals to
// the public keys, as "ours" or "theirs", and the other opens with the private key file. The
// passphrase test uses a pseudo-terminal instead of pipes, because there the program prompts for
// input.
const std::string kBinary = QUINDORA_BINARY;

int run(std::vector<std::string> args, std::string* err = nullptr) {
  const PipeResult result = run_with_pipes(args, "", {}, 60000);
  if (err) *err = result.err;
  return result.status.shell_status();
}

class AgeKeysInterop : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so no test runs with a tool or a key
  // lacking.
  void SetUp() override {
    for (const char* tool : {kAgeTool, kAgeKeygen, kSshKeygen})
      ASSERT_EQ(access(tool, X_OK), 0) << tool << " is a test dependency (scripts/deps.sh)";
    // 196707 bytes: three full 64 KiB chunks of age's payload and a last one of 99 bytes.
    write_file(dir_ / "plain", random_bytes(3 * 65536 + 99, 21));
    // The order of the entries matters: SeveralRecipientsEachOpen takes entry 0 as X25519 and
    // entries 1 and 2 as the SSH keys.
    keys_.push_back({"X25519", "x25519", age_keygen(dir_, "x25519")});
    ASSERT_TRUE(ssh_keygen(dir_, "ed25519", {"-t", "ed25519"}));
    keys_.push_back({"ssh-ed25519", "ed25519", public_line(dir_, "ed25519")});
    ASSERT_TRUE(ssh_keygen(dir_, "rsa", {"-t", "rsa", "-b", "3072"}));
    keys_.push_back({"ssh-rsa", "rsa", public_line(dir_, "rsa")});
    for (const Key& key : keys_) ASSERT_FALSE(key.recipient.empty()) << key.kind;
  }

  bool same_as_plain(const std::string& name) const {
    return read_file(dir_ / name) == read_file(dir_ / "plain");
  }

  struct Key {
    std::string kind;
    std::string file;  // the private key, in the folder
    std::string recipient;
  };
  TempDir dir_;
  std::vector<Key> keys_;
};

TEST_F(AgeKeysInterop, EachKindTravelsBothWays) {
  for (const Key& key : keys_) {
    for (const bool armored : {false, true}) {
      SCOPED_TRACE(key.kind + (armored ? " armored" : ""));
      std::vector<std::string> ours = {kBinary,       "s",  dir_ / "plain",
                                       dir_ / "ours", "-r", key.recipient};
      if (armored) ours.push_back("-a");
      std::string err;
      ASSERT_EQ(run(ours, &err), 0) << err;
      // No option tells the opener whether the file is armored; it has to see that itself, and so
      // does this program further down.
      EXPECT_EQ(
          run({kAgeTool, "-d", "-i", dir_ / key.file, "-o", dir_ / "back1", dir_ / "ours"}, &err),
          0)
          << err;
      EXPECT_TRUE(same_as_plain("back1"));

      std::vector<std::string> theirs = {kAgeTool,        "-r",          key.recipient, "-o",
                                         dir_ / "theirs", dir_ / "plain"};
      // age stops reading flags at the first file name, so -a must come before it; this program is
      // given -a after its files.
      if (armored) theirs.insert(theirs.begin() + 1, "-a");
      ASSERT_EQ(run(theirs, &err), 0) << err;
      EXPECT_EQ(run({kBinary, "u", dir_ / "theirs", dir_ / "back2", "-i", dir_ / key.file}, &err),
                0)
          << err;
      EXPECT_TRUE(same_as_plain("back2"));
      // Without this, a later round could find the last round's output and pass on it.
      std::remove((dir_ / "back1").c_str());
      std::remove((dir_ / "back2").c_str());
    }
  }
}

TEST_F(AgeKeysInterop, SeveralRecipientsEachOpen) {
  // Two recipients come from a file and one from the command line, so both ways feed the same
  // header.
  write_file(dir_ / "ssh-team", keys_[1].recipient + "\n" + keys_[2].recipient + "\n");
  std::string err;
  ASSERT_EQ(run({kBinary, "s", dir_ / "plain", dir_ / "ours", "-r", keys_[0].recipient, "-R",
                 dir_ / "ssh-team"},
                &err),
            0)
      << err;
  ASSERT_EQ(run({kAgeTool, "-r", keys_[0].recipient, "-R", dir_ / "ssh-team", "-o", dir_ / "theirs",
                 dir_ / "plain"},
                &err),
            0)
      << err;
  for (const Key& key : keys_) {
    SCOPED_TRACE(key.kind);
    EXPECT_EQ(
        run({kAgeTool, "-d", "-i", dir_ / key.file, "-o", dir_ / (key.file + ".1"), dir_ / "ours"}),
        0);
    EXPECT_TRUE(same_as_plain(key.file + ".1"));
    EXPECT_EQ(run({kBinary, "u", dir_ / "theirs", dir_ / (key.file + ".2"), "-i", dir_ / key.file}),
              0);
    EXPECT_TRUE(same_as_plain(key.file + ".2"));
  }
}

// Types the passphrase at the program's prompt, once echo is off; the program's status.
int open_with_sealed_identity(const TempDir& dir, const std::string& passphrase) {
  // Needs theirs and id.age in the folder already. The negative results tell how far the dialogue
  // got and cannot be taken for an exit status.
  PtyRun opener({kBinary, "u", dir / "theirs", dir / "back", "-i", dir / "id.age"});
  if (!opener.wait_for_text("Enter the passphrase of the identity file", 20000)) return -1;
  // Typing before echo is off would show the passphrase in the output and end in -3.
  if (!opener.wait_until([&] { return (opener.terminal_settings().c_lflag & ECHO) == 0; }))
    return -2;
  opener.send(passphrase + "\r");
  const ExitStatus status = opener.wait_exit(60000);
  // The typed passphrase never shows.
  if (opener.output().find(passphrase) != std::string::npos) return -3;
  return status.shell_status();
}

TEST_F(AgeKeysInterop, APassphraseSealedIdentityFileIsTypedOnTheTerminal) {
  ASSERT_EQ(run({kAgeTool, "-r", keys_[0].recipient, "-o", dir_ / "theirs", dir_ / "plain"}), 0);
  ASSERT_TRUE(age_seal_file(dir_ / "x25519", dir_ / "id.age", "a long passphrase"));
  EXPECT_EQ(open_with_sealed_identity(dir_, "a long passphrase"), 0);
  EXPECT_TRUE(same_as_plain("back"));
  // Has to go before the second run, whose check is that no "back" appears.
  std::remove((dir_ / "back").c_str());
  // Status 1 and not a negative number: the prompt worked and the program itself refused.
  EXPECT_EQ(open_with_sealed_identity(dir_, "the wrong one"), 1);
  EXPECT_FALSE(exists(dir_ / "back"));
  // Nothing of the identity file's plaintext was written beside it.
  EXPECT_EQ(entries(dir_.path()),
            (std::vector<std::string>{"ed25519", "ed25519.pub", "id.age", "plain", "rsa", "rsa.pub",
                                      "theirs", "x25519"}));
}

}  // namespace
}  // namespace quindora::testing
