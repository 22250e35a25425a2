// The command line's key options through the real binary: the new forms seal and open,
// every refusal ends before any file is opened (the usage screen, status 2, one line that
// names the argument, nothing created), and the four-argument forms keep their meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/age_keys.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora::testing {
namespace {

// The macro is not defined in the tests' source, so the build has to supply the binary's path as a
// string.
const std::string kBinary = QUINDORA_BINARY;
// The refusal test searches standard output for this text, so it has to match the usage screen
// letter for letter.
const std::string kUsageTitle = "Quindorall Usage With Command Line Aguments";

// Runs the binary on pipes rather than a terminal. The arguments leave out the program's name,
// which goes in front here, and the input becomes its standard input; a run that reads a
// passphrase there has to be given one.
PipeResult quindora(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> all = {kBinary};
  all.insert(all.end(), args.begin(), args.end());
  return run_with_pipes(all, input, {}, 60000);
}

class KeyArguments : public ::testing::Test {
 protected:
  // The files come first because the two sealing runs at the end read them. A failed ASSERT here
  // makes GoogleTest skip the test's body, so no test goes on without its sealed files.
  void SetUp() override {
    // 100000 bytes are more than one 64 KiB chunk of an age file, so each round trip crosses a
    // chunk boundary.
    write_file(dir_ / "plain", random_bytes(100000, 7));
    write_file(dir_ / "id", "# test\n" + alice_.identity + "\n");
    write_file(dir_ / "other", bob_.identity + "\n");
    write_file(dir_ / "team", "# team\n" + alice_.recipient + "\n" + bob_.recipient + "\n");
    write_file(dir_ / "badteam", alice_.recipient + "\nbob@example.org\n");
    // Sealed to Alice alone: her identity opens it, and Bob's in "other" serves as the key that
    // does not fit.
    ASSERT_EQ(quindora({"s", plain(), keyed(), "-r", alice_.recipient}).status.shell_status(), 0);
    ASSERT_EQ(quindora({"s", plain(), dir_ / "pass.age", "pw"}).status.shell_status(), 0);
  }
  std::string plain() const { return dir_ / "plain"; }
  std::string keyed() const { return dir_ / "keyed.age"; }
  // SetUp does not create this one, so a test may take its presence as proof that a run wrote it.
  std::string out() const { return dir_ / "out"; }

  // GoogleTest builds a new fixture for each test, so files left by one test are not in another's
  // directory.
  TempDir dir_;
  // Both pairs are members with initialisers and so exist before SetUp puts their text into the
  // files.
  const KeyPair alice_ = x25519_key_pair(3);
  const KeyPair bob_ = x25519_key_pair(90);
};

TEST_F(KeyArguments, NewFormsSealAndOpen) {
  struct Case {
    const char* name;
    std::vector<std::string> seal;  // after "s PLAIN OUT"
    std::vector<std::string> open;  // after "u OUT BACK"
    std::string starts;             // how the sealed file begins
  };
  // The team file names Alice and Bob, and its row opens with Bob's identity, the second
  // recipient. In the row with several -i, either identity would do, so it checks that the option
  // may be repeated.
  const Case cases[] = {
      {"one recipient", {"-r", alice_.recipient}, {"-i", dir_ / "id"}, "age-encryption.org/v1\n"},
      {"armored", {"-a", "-r", alice_.recipient}, {"-i", dir_ / "id"}, "-----BEGIN AGE"},
      {"armor last", {"-r", alice_.recipient, "-a"}, {"-i", dir_ / "id"}, "-----BEGIN AGE"},
      {"a recipients file", {"-R", dir_ / "team"}, {"-i", dir_ / "other"}, "age-encryption"},
      {"both, several -i",
       {"-r", bob_.recipient, "-R", dir_ / "team"},
       {"-i", dir_ / "id", "-i", dir_ / "other"},
       "age-encryption"},
      {"an armored passphrase file", {"-a", "pw"}, {"pw"}, "-----BEGIN AGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seal = {"s", plain(), out()};
    seal.insert(seal.end(), c.seal.begin(), c.seal.end());
    const PipeResult sealed = quindora(seal);
    EXPECT_EQ(sealed.status.shell_status(), 0) << sealed.err;
    // rfind from position 0 tests for a prefix. A file that could not be read becomes an empty
    // string, which has no such prefix and fails.
    EXPECT_EQ(read_file(out()).value_or("").rfind(c.starts, 0), 0u);
    std::vector<std::string> open = {"u", out(), dir_ / "back"};
    open.insert(open.end(), c.open.begin(), c.open.end());
    const PipeResult opened = quindora(open);
    EXPECT_EQ(opened.status.shell_status(), 0) << opened.err;
    // Compared inside EXPECT_TRUE so that a failure does not print 100000 random bytes.
    EXPECT_TRUE(read_file(dir_ / "back") == read_file(plain()));
  }
}

TEST_F(KeyArguments, RefusalsComeBeforeAnyFileIsOpened) {
  const std::string missing = dir_ / "missing";
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::string recipient_is_for_sealing =
      ": a recipient is for sealing (s); to open a file give its identity file: -i FILE";
  const std::string keys_for_age =
      ": keys are for age files only: s to seal to them, u to open "
      "with identities";
  // The rows for a missing value put another option first: -r alone as the fourth argument would
  // be taken as a sequence, so only a later -r or -R with nothing behind it is an error.
  const Case cases[] = {
      {{"u", keyed(), out(), "-r", alice_.recipient}, "quindora: -r" + recipient_is_for_sealing},
      {{"u", keyed(), out(), "-i", dir_ / "id", "-R", dir_ / "team"},
       "quindora: -R" + recipient_is_for_sealing},
      {{"e", plain(), out(), "-r", alice_.recipient}, "quindora: -r" + keys_for_age},
      {{"e", plain(), out(), "-a", "pw"}, "quindora: -a" + keys_for_age},
      {{"x", plain(), out(), "-i", dir_ / "id"}, "quindora: -i" + keys_for_age},
      {{"s", plain(), out(), "-i", dir_ / "id"},
       "quindora: -i: an identity file opens a file (u); to seal to a key give -r RECIPIENT or "
       "-R FILE"},
      {{"u", keyed(), out(), "-a", "-i", dir_ / "id"},
       "quindora: -a: armor is written when sealing (s); u reads it unasked"},
      {{"s", plain(), out(), "-r", alice_.recipient, "-x"},
       "quindora: -x: no such option: the options are -r RECIPIENT, -R FILE, -i FILE and -a"},
      {{"s", plain(), out(), "-r", alice_.recipient, "-r"}, "quindora: -r: a value must follow it"},
      {{"s", plain(), out(), "-a", "-R"}, "quindora: -R: a value must follow it"},
      {{"s", plain(), out(), "-a", "pw", "-r", alice_.recipient},
       "quindora: -r: nothing may follow the sequence: to seal to keys give -r or -R instead"},
      {{"s", plain(), out(), "-r", "age1nobody"},
       "quindora: -r age1nobody: not a recipient: an age1... key or an ssh-ed25519 or ssh-rsa "
       "public key line"},
      // A private key given by mistake is not repeated.
      {{"s", plain(), out(), "-r", alice_.identity},
       "quindora: -r AGE-...: an identity (a private key), not a recipient: keep it in a file"},
      {{"s", plain(), out(), "-R", missing},
       "quindora: -R " + missing + ": No such file or directory"},
      {{"s", plain(), out(), "-R", dir_ / "badteam"},
       "quindora: -R " + dir_ / "badteam" +
           ": line 2: not a recipient: an age1... key or an ssh-ed25519 or ssh-rsa public key "
           "line"},
      {{"u", keyed(), out(), "-i", missing},
       "quindora: -i " + missing + ": No such file or directory"},
      {{"u", keyed(), out(), "-i", dir_ / "team"},
       "quindora: -i " + dir_ / "team" +
           ": line 2: not an identity: an AGE-SECRET-KEY-1... line or an SSH private key"},
      // The source is not opened before the keys are read.
      {{"s", missing, out(), "-r", "bad"},
       "quindora: -r bad: not a recipient: an age1... key or an ssh-ed25519 or ssh-rsa public "
       "key line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The listing is taken anew for each row and compared after the run, so a destination created
    // and left behind would show up as an extra entry.
    const std::vector<std::string> before = entries(dir_.path());
    const PipeResult run = quindora(c.args);
    EXPECT_EQ(run.status.shell_status(), 2);
    // The whole of standard error is compared, so a second message or a repeated private key fails
    // the row.
    EXPECT_EQ(run.err, c.line + "\n");
    EXPECT_NE(run.out.find(kUsageTitle), std::string::npos);
    EXPECT_EQ(run.out.find("Opening source file"), std::string::npos) << "a pass began";
    EXPECT_EQ(entries(dir_.path()), before);
  }
}

// These arguments are well formed, so the program gets as far as the sealed file. That is status 1
// with no usage screen expected, against status 2 for a refused command line.
TEST_F(KeyArguments, KeyFilesThatDoNotFitEndWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"u", keyed(), out(), "pw"},
       "quindora: Cannot open sealed file: " + keyed() +
           ": Sealed to a key, not to a sequence; give its identity file: quindora u SRC DST "
           "-i KEYFILE"},
      {{"u", dir_ / "pass.age", out(), "-i", dir_ / "id"},
       "quindora: Cannot open sealed file: " + dir_ / "pass.age" +
           ": Sealed to a sequence, not to a key"},
      {{"u", keyed(), out(), "-i", dir_ / "other"},
       "quindora: Cannot open sealed file: " + keyed() + ": No identity opens it"},
      {{"u", plain(), out(), "-i", dir_ / "id"},
       "quindora: Cannot open sealed file: " + plain() + ": Not a sealed file of a known version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Written again for each row, so the check at the end shows that a failed opening leaves an
    // existing destination as it was.
    write_file(out(), "what was there");
    const PipeResult run = quindora(c.args);
    EXPECT_EQ(run.status.shell_status(), 1);
    EXPECT_EQ(run.err, c.line + "\n");
    EXPECT_EQ(read_file(out()), "what was there");
  }
}

// Without a terminal, a sealed identity file's passphrase is standard input's first line,
// as the sequence is for "-"; a skipped line of a recipients file is a warning.
TEST_F(KeyArguments, SealedIdentityFilesAndSkippedLinesFromPipes) {
  ASSERT_EQ(quindora({"s", dir_ / "id", dir_ / "id.age", "id pass"}).status.shell_status(), 0);
  // The newline ends the passphrase and is not part of it: the file was sealed with "id pass"
  // alone.
  const PipeResult opened = quindora({"u", keyed(), out(), "-i", dir_ / "id.age"}, "id pass\n");
  EXPECT_EQ(opened.status.shell_status(), 0) << opened.err;
  EXPECT_TRUE(read_file(out()) == read_file(plain()));
  // The successful run left its output here; without removing it the check that the wrong
  // passphrase writes nothing would fail.
  std::remove(out().c_str());
  const PipeResult wrong = quindora({"u", keyed(), out(), "-i", dir_ / "id.age"}, "not it\n");
  EXPECT_EQ(wrong.status.shell_status(), 1);
  EXPECT_EQ(wrong.err, "quindora: -i " + dir_ / "id.age" +
                           ": the passphrase is wrong, or the file was changed\n");
  EXPECT_FALSE(exists(out()));

  // The skipped key comes first and Alice's second, so sealing has to go on past the warning,
  // still end with status 0, and produce a file her identity opens.
  write_file(dir_ / "mixed", "ecdsa-sha2-nistp256 AAAAE2VjZHNh x\n" + alice_.recipient + "\n");
  const PipeResult sealed = quindora({"s", plain(), out(), "-R", dir_ / "mixed"});
  EXPECT_EQ(sealed.status.shell_status(), 0);
  EXPECT_EQ(sealed.err, "quindora: -R " + dir_ / "mixed" +
                            ": line 1: skipped: an SSH key of a type age does not seal to\n");
  EXPECT_EQ(quindora({"u", out(), dir_ / "back", "-i", dir_ / "id"}).status.shell_status(), 0);
  EXPECT_TRUE(read_file(dir_ / "back") == read_file(plain()));
}

TEST_F(KeyArguments, FourArgumentFormsKeepTheirMeaning) {
  // An option's letters as the fourth argument with nothing after it are a sequence, and
  // what follows a sequence is ignored.
  struct Case {
    std::vector<std::string> forward;  // after "MODE PLAIN OUT"
    std::string mode;
    std::string sequence;  // that unencrypts or opens it
  };
  // In the last two rows the fourth argument is a plain word, so the options after it are ignored.
  // That differs from the refused "-a pw -r", where an option in fourth place has already chosen
  // the new form.
  const Case cases[] = {
      {{"-r"}, "e", "-r"},
      {{"-i"}, "e", "-i"},
      {{"-a"}, "s", "-a"},
      {{"-R"}, "s", "-R"},
      {{"pw", "-r", alice_.recipient}, "e", "pw"},
      {{"pw", "-i", dir_ / "id"}, "s", "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.forward.front());
    std::vector<std::string> args = {c.mode, plain(), out()};
    args.insert(args.end(), c.forward.begin(), c.forward.end());
    const PipeResult made = quindora(args);
    EXPECT_EQ(made.status.shell_status(), 0) << made.err;
    EXPECT_NE(read_file(out()), read_file(plain()));
    // Opening with the expected sequence alone proves which argument was used: had -r and the
    // recipient counted in the "pw" row, "pw" would not give the file back. The mode is u for both
    // e and s files.
    const PipeResult back = quindora({"u", out(), dir_ / "back", c.sequence});
    EXPECT_EQ(back.status.shell_status(), 0) << back.err;
    EXPECT_TRUE(read_file(dir_ / "back") == read_file(plain()));
  }
}

}  // namespace
}  // namespace quindora::testing
