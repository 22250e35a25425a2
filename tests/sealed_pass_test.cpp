// The file pass with sealed files: which engine a direction and a source's start choose,
// what the observer hears, and what a refused file leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cipher/file_pass.h"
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

constexpr size_t kChunk = sealed::format::kChunkSize;
const std::string kMagic(sealed::format::kMagic.begin(), sealed::format::kMagic.end());

using Recorder = testing::PassRecorder;
using testing::pass;

// The observer hears the classic steps, and the count of plaintext bytes after each chunk:
// no number for an empty file, as with the classic pass.
TEST(SealedPass, SealsAndOpensWithTheStepsOfEveryPass) {
  TempDir dir;
  struct Case {
    size_t size;
    std::vector<std::string> progress;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"1"}},
      {kChunk, {std::to_string(kChunk)}},
      {2 * kChunk + 5,
       {std::to_string(kChunk), std::to_string(2 * kChunk), std::to_string(2 * kChunk + 5)}},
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
    EXPECT_EQ(sealed_bytes->substr(0, kMagic.size()), kMagic);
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

// A sealed file that does not open is refused with its own outcome, and no destination is
// left; so is a file that only begins like one.
TEST(SealedPass, RefusedFilesLeaveNoDestination) {
  TempDir dir;
  write_file(dir / "plain", random_bytes(kChunk + 100, 42));
  ASSERT_EQ(pass(dir / "plain", dir / "sealed", "pw", Direction::kSeal).outcome,
            PassOutcome::kDone);
  const std::string good = *read_file(dir / "sealed");
  std::string changed = good;
  changed[changed.size() / 2] ^= 0x01;
  std::string other_version = good;
  other_version[sealed::format::kVersionAt] = 9;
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
      {"an unknown version", other_version, "pw", PassOutcome::kNotSealed},
      {"the magic, then classic bytes", kMagic + random_bytes(500, 43), "pw",
       PassOutcome::kNotSealed},
      {"the magic and nothing more", kMagic, "pw", PassOutcome::kDamaged},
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
