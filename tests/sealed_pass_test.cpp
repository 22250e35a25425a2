// The file pass with sealed files: which engine a direction and a source's start choose
// (sealing writes age v1; unencrypting opens age files and the earlier sealed format, and
// refuses what only comes near them), what the observer hears, what a refused file leaves
// behind, and the encryptions refused because their output would look sealed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cipher/age/age_stream.h"
#include "cipher/file_pass.h"
#include "cipher/format_start.h"
#include "cipher/sealed/format.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/pass_recorder.h"

namespace quindora {
namespace {

using testing::exists;
using testing::random_bytes;
using testing::read_file;
using testing::shifted;
using testing::TempDir;
using testing::write_file;

const std::string kMagic(sealed::format::kMagic.begin(), sealed::format::kMagic.end());
// The count comes after every batch of age chunks.
constexpr size_t kBatch = age::kChunksPerBatch * age::kChunkSize;

using Recorder = testing::PassRecorder;
using testing::pass;

// The observer hears the classic steps, and the count of plaintext bytes after each batch
// of chunks: no number for an empty file, as with the classic pass.
TEST(SealedPass, SealsAndOpensWithTheStepsOfEveryPass) {
  TempDir dir;
  struct Case {
    size_t size;
    std::vector<std::string> progress;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"1"}},
      {kBatch, {std::to_string(kBatch)}},
      {2 * kBatch + 5,
       {std::to_string(kBatch), std::to_string(2 * kBatch), std::to_string(2 * kBatch + 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string plain = random_bytes(c.size, static_cast<uint32_t>(c.size));
    write_file(dir / "plain", plain);
    Recorder sealing, opening;
    ASSERT_EQ(pass(dir / "plain", dir / "sealed", "pw", Direction::kSeal, &sealing).outcome,
              PassOutcome::kDone);
    const auto sealed_bytes = read_file(dir / "sealed");
    ASSERT_TRUE(sealed_bytes.has_value());
    EXPECT_TRUE(sealed_bytes->starts_with("age-encryption.org/v1\n-> scrypt "));
    ASSERT_EQ(pass(dir / "sealed", dir / "back", "pw", Direction::kUnencrypt, &opening).outcome,
              PassOutcome::kDone);
    EXPECT_TRUE(read_file(dir / "back") == plain);
    std::vector<std::string> expected = {"source", "destination", "processing"};
    expected.insert(expected.end(), c.progress.begin(), c.progress.end());
    EXPECT_EQ(sealing.calls, expected);
    EXPECT_EQ(opening.calls, expected);
  }
}

// u reads a few bytes to look for the magic before the classic engine takes over: files
// shorter than the magic, and a pipe, which cannot be read twice, come back whole.
TEST(SealedPass, ClassicFilesAreUnencryptedAsBefore) {
  TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{300001}}) {
    SCOPED_TRACE(size);
    const std::string plain = random_bytes(size, static_cast<uint32_t>(size) + 40);
    write_file(dir / "classic", shifted(plain, "pw", Direction::kEncrypt));
    ASSERT_EQ(pass(dir / "classic", dir / "back", "pw", Direction::kUnencrypt).outcome,
              PassOutcome::kDone);
    EXPECT_TRUE(read_file(dir / "back") == plain);
  }
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string plain = random_bytes(100000, 41);
  std::thread writer([&] { write_file(fifo, shifted(plain, "pw", Direction::kEncrypt)); });
  const PassResult result = pass(fifo, dir / "from-pipe", "pw", Direction::kUnencrypt);
  writer.join();
  EXPECT_EQ(result.outcome, PassOutcome::kDone);
  EXPECT_TRUE(read_file(dir / "from-pipe") == plain);
}

// A file that does not open is refused with its own outcome, and no destination is left;
// so is a file that only begins like one. The earlier format's file is made by its engine.
TEST(SealedPass, RefusedFilesLeaveNoDestination) {
  TempDir dir;
  write_file(dir / "plain", random_bytes(age::kChunkSize + 100, 42));
  ASSERT_EQ(pass(dir / "plain", dir / "sealed", "pw", Direction::kSeal).outcome,
            PassOutcome::kDone);
  const std::string good = *read_file(dir / "sealed");
  std::string changed = good;
  changed[changed.size() / 2] ^= 0x01;
  std::string other_version = good;
  other_version.replace(0, 21, "age-encryption.org/v2");
  std::string near_magic = kMagic;
  near_magic[3] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    std::string sequence;
    PassOutcome outcome;
  };
  const Case cases[] = {
      {"a wrong sequence", good, "px", PassOutcome::kWrongSequence},
      {"a changed byte", changed, "pw", PassOutcome::kDamaged},
      {"cut inside the last chunk", good.substr(0, good.size() - 1), "pw", PassOutcome::kDamaged},
      {"a byte appended", good + "x", "pw", PassOutcome::kDamaged},
      {"an unknown age version", other_version, "pw", PassOutcome::kNotSealed},
      {"the age intro with one byte changed", "agE" + good.substr(3), "pw",
       PassOutcome::kNotSealed},
      {"the armor's line in lower case", "-----BEGIN age encrypted file-----\nYWJj\n", "pw",
       PassOutcome::kNotSealed},
      {"the armor, then garbage", "-----BEGIN AGE ENCRYPTED FILE-----\n%%\n", "pw",
       PassOutcome::kDamaged},
      {"the earlier magic, then classic bytes", kMagic + random_bytes(500, 43), "pw",
       PassOutcome::kNotSealed},
      {"the earlier magic with one byte changed", near_magic + random_bytes(500, 44), "pw",
       PassOutcome::kNotSealed},
      {"the earlier magic and nothing more", kMagic, "pw", PassOutcome::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "in", c.bytes);
    const PassResult result = pass(dir / "in", dir / "out", c.sequence, Direction::kUnencrypt);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(exists(dir / "out"));
  }
}

// An age passphrase is the text's bytes: the pass takes the request's passphrase, and the
// sequence's own bytes only when it has none.
TEST(SealedPass, TheAgePassphraseIsTheRequestsOwn) {
  TempDir dir;
  write_file(dir / "plain", "text");
  const std::string utf8 = "gr\xc3\xbc\xc3\x9f", cp437 = "gr\x81\xe1";
  Recorder ignored;
  ASSERT_EQ(run_file_pass({dir / "plain", dir / "sealed", Direction::kSeal, cp437, utf8}, ignored)
                .outcome,
            PassOutcome::kDone);
  EXPECT_EQ(pass(dir / "sealed", dir / "back", cp437, Direction::kUnencrypt).outcome,
            PassOutcome::kWrongSequence);
  EXPECT_EQ(pass(dir / "sealed", dir / "back", utf8, Direction::kUnencrypt).outcome,
            PassOutcome::kDone);
  EXPECT_EQ(read_file(dir / "back"), "text");
  const std::string nul("a\0b", 3);
  EXPECT_EQ(
      run_file_pass({dir / "plain", dir / "out", Direction::kSeal, "a", nul}, ignored).outcome,
      PassOutcome::kSequenceHasNul);
  EXPECT_FALSE(exists(dir / "out"));
}

// An encryption whose output would begin like a sealed or age file could never be
// unencrypted: it is refused before the destination is touched, from a file and from a
// pipe. The plaintexts are made so that their classic output begins so.
TEST(SealedPass, EncryptionsThatWouldLookSealedAreRefused) {
  TempDir dir;
  const std::string tail = random_bytes(3000, 45);
  std::string near_intro = "age-encryption.org/";
  near_intro[5] = 'x';
  const std::string outputs[] = {
      kMagic + tail,
      "age-encryption.org/v1\n" + tail,
      "age-encryption.org/v7\n" + tail,
      near_intro + tail,
      std::string(1000, ' ') + "-----BEGIN AGE ENCRYPTED FILE-----\n" + tail,
      "-----BEGIN age encrypted file-----\n" + tail,
  };
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output.substr(0, 24));
    ASSERT_NE(file_start({reinterpret_cast<const uint8_t*>(output.data()), output.size()}),
              FileStart::kOther);
    write_file(dir / "plain", shifted(output, "pw", Direction::kUnencrypt));
    write_file(dir / "out", "kept");
    Recorder recorder;
    EXPECT_EQ(pass(dir / "plain", dir / "out", "pw", Direction::kEncrypt, &recorder).outcome,
              PassOutcome::kLooksSealed);
    EXPECT_EQ(read_file(dir / "out"), "kept");
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"source"});
  }
  // From a pipe, the bytes `u` would look at are waited for; the rest is not read.
  signal(SIGPIPE, SIG_IGN);
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const std::string plain = shifted(outputs[4], "pw", Direction::kUnencrypt);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (const char byte : plain)
      if (::write(fd, &byte, 1) != 1) break;
    ::close(fd);
  });
  EXPECT_EQ(pass(fifo, dir / "from-pipe", "pw", Direction::kEncrypt).outcome,
            PassOutcome::kLooksSealed);
  writer.join();
  EXPECT_FALSE(exists(dir / "from-pipe"));
  // Any other start is encrypted, and unencrypts again.
  for (const std::string& output :
       {kMagic.substr(0, 6) + "xx" + tail, std::string(" -----BEGIN")}) {
    write_file(dir / "plain", shifted(output, "pw", Direction::kUnencrypt));
    ASSERT_EQ(pass(dir / "plain", dir / "out", "pw", Direction::kEncrypt).outcome,
              PassOutcome::kDone);
    EXPECT_EQ(read_file(dir / "out"), output);
  }
}

// A source that cannot be read at all is found before the destination is touched.
TEST(SealedPass, UnreadableSourceIsFoundBeforeTheDestination) {
  TempDir dir;
  mkdir((dir / "folder").c_str(), 0700);
  for (Direction direction : {Direction::kSeal, Direction::kUnencrypt}) {
    Recorder recorder;
    const PassResult result = pass(dir / "folder", dir / "out", "pw", direction, &recorder);
    EXPECT_EQ(result.outcome, PassOutcome::kReadFailed);
    EXPECT_EQ(result.error, EISDIR);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"source"});
    EXPECT_FALSE(exists(dir / "out"));
  }
}

}  // namespace
}  // namespace quindora
