// The dialog's keys, headless: K at the summary seals to the recipients typed in a field
// (a key, or a recipients file's name), and U of a file sealed to keys asks for the
// identity file's name instead of using the sequence, and for a sealed identity file's
// passphrase, masked. What fails shows its panel and the next turn follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/age/keys/hybrid.h"
#include "console/console.h"
#include "console/headless.h"
#include "control/interactive.h"
#include "screens/dialog_window.h"
#include "support/age_files.h"
#include "support/age_keys.h"
#include "support/files.h"
#include "support/hybrid_keys.h"

namespace quindora::testing {
namespace {

std::string padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

struct DialogRun {
  std::vector<Screen> frames;
  size_t keys_left = 0;
};

// Whole turns of the dialog, from the start screen to Escape at the last one.
DialogRun run_dialog(const std::string& keys) {
  HeadlessDevice device;
  Console con{device};
  device.record_frames(true);
  device.type(keys + "\x1b");
  Request request;
  run_interactive(request, con);
  return {device.frames(), device.keys_left()};
}

// A frame whose window rows begin with `rows`.
bool shown(const DialogRun& run, const std::vector<std::string>& rows) {
  for (const Screen& frame : run.frames) {
    bool all = true;
    for (size_t i = 0; i < rows.size() && all; ++i)
      all = row_bytes(frame, kDialogWindow.top + static_cast<int>(i), kDialogWindow.left,
                      kDialogWindow.right) == padded(rows[i]);
    if (all) return true;
  }
  return false;
}

class DialogKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_ / "plain", random_bytes(70000, 5));
    write_file(dir_ / "id", alice_.identity + "\n");
    write_file(dir_ / "other", bob_.identity + "\n");
    write_file(dir_ / "team", alice_.recipient + "\n" + bob_.recipient + "\n");
    write_file(dir_ / "mixed", hybrid_vector_keys().recipient + "\n" + bob_.recipient + "\n");
  }
  // One turn up to the summary's prompt.
  std::string turn(const std::string& from, const std::string& into) const {
    return "x" + (dir_ / from) + "\r" + (dir_ / into) + "\rpw\r";
  }
  TempDir dir_;
  const KeyPair alice_ = x25519_key_pair(7);
  const KeyPair bob_ = x25519_key_pair(77);
};

TEST_F(DialogKeys, KSealsToTheKeysTypedAndUOpensWithTheIdentityFile) {
  struct Case {
    const char* name;
    std::string recipients;  // typed in the field
    std::string identity;    // the file that opens it
  };
  const Case cases[] = {
      {"a recipient", alice_.recipient, "id"},
      {"a recipients file", dir_ / "team", "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DialogRun run = run_dialog(turn("plain", "sealed") + "K" + c.recipients + "\rk" +
                                     turn("sealed", "back") + "u" + (dir_ / c.identity) + "\rk");
    EXPECT_EQ(run.keys_left, 0u);
    EXPECT_TRUE(shown(run, {"Seal to keys: an age1... recipient, an",
                            "ssh-... public key line, or the name of", "a recipients file."}));
    EXPECT_TRUE(shown(
        run, {"Sealed to keys: the name of the file", "that holds its identity (private key)."}));
    EXPECT_EQ(read_file(dir_ / "sealed").value_or("").rfind("age-encryption.org/v1\n-> X25519 ", 0),
              0u);
    EXPECT_TRUE(read_file(dir_ / "back") == read_file(dir_ / "plain"));
    std::remove((dir_ / "back").c_str());
  }
}

TEST_F(DialogKeys, FailuresShowTheirPanel) {
  const std::string sealed_to_alice = turn("plain", "sealed") + "K" + alice_.recipient + "\rk";
  struct Case {
    const char* name;
    std::string keys;
    std::string message;
    std::string reason;
  };
  const Case cases[] = {
      {"not a recipient", turn("plain", "out") + "Kage1nobody\rk", " Cannot seal input file. ",
       " Not a recipient this program knows"},
      {"an identity", turn("plain", "out") + "K" + alice_.identity + "\rk",
       " Cannot seal input file. ", " An identity, not a recipient"},
      {"no recipients file", turn("plain", "out") + "K" + (dir_ / "none") + "\rk",
       " Cannot seal input file. ", " No such file or directory"},
      {"a recipients file with a bad line", turn("plain", "out") + "K" + (dir_ / "id") + "\rk",
       " Cannot seal input file. ", " Line 1 of the recipients file is bad"},
      {"not an identity file",
       sealed_to_alice + turn("sealed", "out") + "u" + (dir_ / "team") + "\rk",
       " Cannot open sealed file. ", " Not an identity file this program reads"},
      {"another's identity",
       sealed_to_alice + turn("sealed", "out") + "u" + (dir_ / "other") + "\rk",
       " Cannot open sealed file. ", " No identity opens it"},
      // Refused where this build has post-quantum keys, and where it has none.
      {"post-quantum and classical recipients",
       turn("plain", "out") + "K" + (dir_ / "mixed") + "\rk", " Cannot seal input file. ",
       age::post_quantum_keys_built() ? " Post-quantum beside classical keys"
                                      : " Post-quantum keys: not in this build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DialogRun run = run_dialog(c.keys);
    EXPECT_EQ(run.keys_left, 0u);
    EXPECT_TRUE(shown(run, {c.message, c.reason}));
    EXPECT_FALSE(exists(dir_ / "out"));
  }
}

TEST_F(DialogKeys, ASealedIdentityFileAsksItsPassphraseMasked) {
  // The identity file sealed with a passphrase, as age -p makes it.
  AgeMemoryFile identity_text(alice_.identity + "\n");
  AgeMemoryFile sealed_identity;
  PassSource source(identity_text.fd());
  DescriptorSink sink(sealed_identity.fd());
  ASSERT_EQ(age::seal_stream(source, sink, age_bytes("idpass"), cheap_age_options()).outcome,
            PassOutcome::kDone);
  write_file(dir_ / "id.age", sealed_identity.contents());
  const std::string sealed_to_alice = turn("plain", "sealed") + "K" + alice_.recipient + "\rk";
  for (const auto& [passphrase, opens] : {std::pair{"idpass", true}, std::pair{"wrong", false}}) {
    SCOPED_TRACE(passphrase);
    const DialogRun run = run_dialog(sealed_to_alice + turn("sealed", "back") + "u" +
                                     (dir_ / "id.age") + "\r" + passphrase + "\rk");
    EXPECT_EQ(run.keys_left, 0u);
    EXPECT_TRUE(shown(run, {"The identity file is sealed: enter its", "passphrase.",
                            std::string(std::string_view(passphrase).size(), '*')}));
    EXPECT_EQ(read_file(dir_ / "back") == read_file(dir_ / "plain"), opens);
    if (!opens) {
      EXPECT_TRUE(
          shown(run, {" Cannot open sealed file. ", " Wrong passphrase of the identity file"}));
    }
    for (const Screen& frame : run.frames)
      for (int y = 1; y <= 25; ++y)
        ASSERT_EQ(row_bytes(frame, y, 1, 80).find(passphrase), std::string::npos);
    std::remove((dir_ / "back").c_str());
  }
}

}  // namespace
}  // namespace quindora::testing
