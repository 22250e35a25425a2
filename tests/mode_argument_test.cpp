// The mode argument through the real binary: a word whose last letter names no direction
// is refused before anything is read, asked or written; the letters keep their meaning.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <sodium.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cipher/age/header.h"
#include "cipher/direction.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::exists;
using testing::random_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The path and the version come in as macros from the build, so the tests start the program that
// was just built, as a separate process.
const std::string kBinary = QUINDORA_BINARY;
const std::string kUsageTitle = "Quindorall Usage With Command Line Aguments";

// A run with standard input on a regular file: how far the program read it shows after
// the end, since the offset is shared with the program.
struct ModeRun {
  // Both start at -1, a value no test here expects, so a field left unset cannot pass for a status
  // of 0 or for an input nobody read.
  int status = -1;
  off_t input_read = -1;
  std::string out;
  std::string err;
};

// Runs the program with all three standard streams on files inside `dir`. Those files stay there,
// so a listing of the directory includes stdin, stdout and stderr. One directory serves many runs,
// because both outputs are truncated at each call and their text is copied into the result.
ModeRun run_reading_input_file(const TempDir& dir, const std::vector<std::string>& args,
                               const std::string& input) {
  write_file(dir / "stdin", input);
  const int in = open((dir / "stdin").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<std::string> all = {kBinary};
  all.insert(all.end(), args.begin(), args.end());
  ModeRun run;
  run.status = testing::wait_code(testing::start(all, out, err, {}, in));
  // Moving by 0 from the current place changes nothing and returns the offset. It has to come
  // after the wait, when the program has finished reading, and before `in` is closed.
  run.input_read = lseek(in, 0, SEEK_CUR);
  close(in);
  close(out);
  close(err);
  run.out = read_file(dir / "stdout").value_or("");
  run.err = read_file(dir / "stderr").value_or("");
  return run;
}

TEST(ModeArgument, WordsThatNameNoDirectionAreRefusedBeforeAnythingIsRead) {
  TempDir dir;
  write_file(dir / "notes", "the plain text");
  // What counts is the last character: "encrypt" ends in t and "open" in n, and "/e " ends in a
  // blank, so its e does not help.
  for (const std::string mode :
       {"seal", "encrypt", "decrypt", "open", "unseal", "--encrypt", "/e "}) {
    SCOPED_TRACE("mode '" + mode + "'");
    const ModeRun run =
        run_reading_input_file(dir, {mode, dir / "notes", dir / "notes.sealed", "-"}, "pw\n");
    EXPECT_EQ(run.status, 2);
    // The "-" in fourth place has the sequence read from standard input; an offset of 0 shows that
    // not a byte of "pw" was taken.
    EXPECT_EQ(run.input_read, 0) << "the sequence was read";
    EXPECT_FALSE(exists(dir / "notes.sealed"));
    // Three of these names are the helper's own stream files. Comparing the whole listing also
    // catches a stray file under a name other than notes.sealed.
    EXPECT_EQ(testing::entries(dir.path()),
              (std::vector<std::string>{"notes", "stderr", "stdin", "stdout"}));
    EXPECT_NE(run.out.find(kUsageTitle), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Opening source file"), std::string::npos) << "a pass began";
    EXPECT_EQ(run.err, "quindora: " + mode +
                           ": no such mode: its last letter is e to encrypt, u to unencrypt or "
                           "open a sealed file, or s to seal (upper case too, with / or - "
                           "before it if you like)\n");
  }
}

TEST(ModeArgument, LettersAndShortModesKeepTheirMeaning) {
  constexpr Direction kE = Direction::kEncrypt, kU = Direction::kUnencrypt, kS = Direction::kSeal,
                      kC = Direction::kCopy;
  // The last letter decides, so "ue" encrypts and "xu" unencrypts. A lone x, or a prefix with no
  // letter after it, is a plain copy and not an error.
  const std::vector<std::pair<std::string, Direction>> modes = {
      {"e", kE}, {"/e", kE}, {"-E", kE}, {"ue", kE}, {"u", kU}, {"xu", kU},
      {"s", kS}, {"/S", kS}, {"x", kC},  {"/x", kC}, {"-", kC}, {"/", kC}};
  TempDir dir;
  const std::string plain = random_bytes(2000, 22);
  write_file(dir / "plain", plain);
  // Sealing writes an age file.
  const std::string magic = std::string(age::kVersionLine) + "\n";
  for (const auto& [mode, direction] : modes) {
    SCOPED_TRACE("mode '" + mode + "'");
    const ModeRun run =
        run_reading_input_file(dir, {mode, dir / "plain", dir / "out", "-"}, "sequence\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // Eight letters and the newline make 9.
    EXPECT_EQ(run.input_read, 9) << "the sequence's line, and nothing after it";
    EXPECT_EQ(run.out.find(kUsageTitle), std::string::npos);
    const auto written = read_file(dir / "out");
    // Stops the test here, since the checks below dereference the optional.
    ASSERT_TRUE(written.has_value());
    if (direction == kS) {
      EXPECT_EQ(written->substr(0, magic.size()), magic);
      // A sealed file is checked by its first line and by opening it again, this time with the
      // sequence as an argument and an empty standard input. This run overwrites the stream files,
      // but `run` holds its own copy of the earlier text.
      const ModeRun opened =
          run_reading_input_file(dir, {"u", dir / "out", dir / "back", "sequence"}, "");
      EXPECT_EQ(opened.status, 0) << opened.err;
      EXPECT_TRUE(read_file(dir / "back") == plain);
    } else {
      EXPECT_TRUE(*written == testing::shifted(plain, "sequence", direction));
    }
    // Only a copy says that the data went out unencrypted.
    EXPECT_EQ(run.err.find("an unencrypted copy") != std::string::npos, direction == kC) << run.err;
  }
}

// --help and --version answer after the usage screen, with status 0 and one line on
// standard output; every other form with fewer than four arguments keeps status 2.
TEST(ModeArgument, HelpAndVersionAnswerAfterTheUsageScreen) {
  const std::string help =
      "quindora: more in the manual page (man quindora) and the README "
      "(/usr/share/doc/quindora/README.md; on Windows README-Windows.txt beside quindora.exe)\n";
  // The library versions are asked of the libraries this test runs with, so the program has to
  // report the same ones.
  const std::string version = std::string("quindora ") + QUINDORA_TEST_VERSION + " (OpenSSL " +
                              OpenSSL_version(OPENSSL_VERSION_STRING) + ", libsodium " +
                              sodium_version_string() + ", post-quantum keys: no)\n";
  // The option counts only as the first argument: words after it are ignored, while "/e --version"
  // is refused. An empty `line` marks a refused form.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string line;  // what follows the usage screen on standard output
  } cases[] = {
      {{"--help"}, 0, help},
      {{"--version"}, 0, version},
      {{"--help", "extra"}, 0, help},
      {{"--version", "a", "b"}, 0, version},
      {{"-h"}, 2, ""},
      {{"--helpme"}, 2, ""},
      {{"help"}, 2, ""},
      {{"/e", "--version"}, 2, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " and " + std::to_string(c.args.size() - 1) + " more");
    const ModeRun run = run_reading_input_file(dir, c.args, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    const size_t usage = run.out.find(kUsageTitle);
    ASSERT_NE(usage, std::string::npos) << run.out;
    // The refused forms must leave here: searching for an empty string gives 0, which would fail
    // the position check at the end.
    if (c.line.empty()) {
      EXPECT_EQ(run.out.find(help), std::string::npos);
      EXPECT_EQ(run.out.find(version), std::string::npos);
      continue;
    }
    // Keeps the unsigned subtraction below from wrapping when the output is shorter than the line.
    ASSERT_GE(run.out.size(), c.line.size());
    EXPECT_EQ(run.out.substr(run.out.size() - c.line.size()), c.line);
    // The first match sits exactly at the tail, so there is no earlier one.
    EXPECT_EQ(run.out.find(c.line), run.out.size() - c.line.size()) << "once, last";
  }
}

}  // namespace
}  // namespace quindora
