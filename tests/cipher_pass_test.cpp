// The file pass on its own: what it writes, what its observer hears, and what it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cipher/classic_engine.h"
#include "cipher/file_pass.h"
#include "cipher/pass_source.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/pass_recorder.h"
#include "system/incomplete_output.h"

namespace quindora {
namespace {

using testing::exists;
using testing::random_bytes;
using testing::read_file;
using testing::shifted;
using testing::TempDir;
using testing::write_file;

using Recorder = testing::PassRecorder;
using testing::pass;

// The first block written is the start that encrypting reads ahead, to make sure that the
// output does not begin like a sealed file; whole blocks follow.
TEST(FilePass, ObserverHearsEachStepAndTheBytesWrittenAfterEveryBlock) {
  TempDir dir;
  struct Case {
    size_t size;
    std::vector<std::string> progress;
  };
  constexpr size_t kAhead = PassSource::kMaxAhead;
  const Case cases[] = {
      {0, {}},
      {10, {"10"}},
      {kAhead, {std::to_string(kAhead)}},
      {kClassicBlock, {std::to_string(kAhead), std::to_string(kClassicBlock)}},
      {2 * kClassicBlock + 1,
       {std::to_string(kAhead), std::to_string(kAhead + kClassicBlock),
        std::to_string(2 * kClassicBlock + 1)}},
  };
  for (const Case& c : cases) {
    write_file(dir / "in", std::string(c.size, 'x'));
    Recorder recorder;
    const PassResult result =
        run_file_pass(PassRequest{dir / "in", dir / "out", Direction::kEncrypt, "seq"}, recorder);
    EXPECT_EQ(result.outcome, PassOutcome::kDone);
    std::vector<std::string> expected = {"source", "destination", "processing"};
    expected.insert(expected.end(), c.progress.begin(), c.progress.end());
    EXPECT_EQ(recorder.calls, expected) << "size " << c.size;
  }
}

TEST(FilePass, EmptySequenceOpensAndCreatesNothing) {
  TempDir dir;
  Recorder recorder;
  const PassResult result =
      run_file_pass(PassRequest{dir / "missing", dir / "out", Direction::kEncrypt, ""}, recorder);
  EXPECT_EQ(result.outcome, PassOutcome::kEmptySequence);
  EXPECT_FALSE(result.failed());
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"source"});
  EXPECT_FALSE(exists(dir / "out"));
}

// Encrypting, then unencrypting with the same sequence gives the file back, for lengths
// around the sequence limit and past one block.
TEST(FilePass, RoundTripsThroughFiles) {
  TempDir dir;
  for (size_t length : {size_t{1}, size_t{7}, size_t{399}, size_t{400}}) {
    const std::string sequence = random_bytes(length, static_cast<uint32_t>(length));
    for (size_t size : {size_t{0}, size_t{1}, size_t{399}, size_t{400}, size_t{401},
                        size_t{3 * 1024 * 1024 + 17}}) {
      const std::string plain = random_bytes(size, static_cast<uint32_t>(size + length));
      write_file(dir / "plain", plain);
      ASSERT_EQ(pass(dir / "plain", dir / "scrambled", sequence).outcome, PassOutcome::kDone);
      const auto scrambled = read_file(dir / "scrambled");
      ASSERT_EQ(scrambled->size(), size) << "no header, no marker";
      if (size > 0) {
        EXPECT_NE(*scrambled, plain);
      }
      ASSERT_EQ(pass(dir / "scrambled", dir / "back", sequence, Direction::kUnencrypt).outcome,
                PassOutcome::kDone);
      EXPECT_TRUE(read_file(dir / "back") == plain) << "sequence " << length << ", size " << size;
    }
  }
}

// Byte i of the file moves by entry i modulo the sequence length, also where the reads
// split the file: sizes around the block and sequence lengths that do not divide it.
TEST(FilePass, EveryByteMovesByItsKeystreamEntryAcrossBlocks) {
  TempDir dir;
  for (size_t length : {size_t{3}, size_t{7}, size_t{400}}) {
    const std::string sequence = random_bytes(length, static_cast<uint32_t>(length) * 31);
    for (size_t size :
         {kClassicBlock - 1, kClassicBlock, kClassicBlock + 1, 2 * kClassicBlock + 4095}) {
      const std::string plain = random_bytes(size, static_cast<uint32_t>(size));
      write_file(dir / "plain", plain);
      ASSERT_EQ(pass(dir / "plain", dir / "out", sequence).outcome, PassOutcome::kDone);
      EXPECT_TRUE(read_file(dir / "out") == shifted(plain, sequence, Direction::kEncrypt))
          << "sequence " << length << ", size " << size;
    }
  }
}

TEST(FilePass, CopyLeavesTheBytesAndAnExistingDestinationIsReplaced) {
  TempDir dir;
  const std::string plain = random_bytes(5000, 4);
  write_file(dir / "in", plain);
  write_file(dir / "out", std::string(9000, 'o'));
  ASSERT_EQ(pass(dir / "in", dir / "out", "anything", Direction::kCopy).outcome,
            PassOutcome::kDone);
  EXPECT_TRUE(read_file(dir / "out") == plain) << "the old, longer contents are gone";
}

TEST(FilePass, NewDestinationGetsTheSourcesModeUnderTheUmask) {
  TempDir dir;
  write_file(dir / "in", "data");
  chmod((dir / "in").c_str(), 0666);
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    const mode_t old = umask(mask);
    const std::string out = dir / ("out" + std::to_string(mask));
    const PassResult result = pass(dir / "in", out, "k");
    umask(old);
    ASSERT_EQ(result.outcome, PassOutcome::kDone);
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

// Names are passed whole: a path far longer than 80 characters names its own file.
TEST(FilePass, LongNamesAreNotCut) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 200) {
    deep += "/a-rather-long-folder-name";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string in = deep + "/source-file-with-a-long-name.txt";
  const std::string out = deep + "/destination-file-with-a-long-name.q";
  write_file(in, "some text");
  ASSERT_EQ(pass(in, out, "k", Direction::kCopy).outcome, PassOutcome::kDone);
  EXPECT_EQ(read_file(out), "some text");
}

TEST(FilePass, FinishedDestinationIsNoLongerMarkedIncomplete) {
  TempDir dir;
  write_file(dir / "in", "data");
  ASSERT_EQ(pass(dir / "in", dir / "out", "k").outcome, PassOutcome::kDone);
  incomplete_output::remove_now();  // what a signal arriving now would do
  EXPECT_TRUE(exists(dir / "out"));
}

}  // namespace
}  // namespace quindora
