// The age files this program writes open with Debian's `age`, and the files `age -p` and
// `age -a -p` write open here: sizes around the 64 KiB chunk, an ASCII and a non-ASCII
// passphrase, both directions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "cipher/age/age_stream.h"
#include "support/age_files.h"
#include "support/age_tool.h"
#include "support/files.h"

namespace quindora::testing {
namespace {

const size_t kSizes[] = {0, 1, 65535, 65536, 65537, 5 * 65536 + 77, 2 * 1024 * 1024 + 3};
// "Grüße, señor £": characters the dialog can type, as UTF-8.
const std::string kPassphrases[] = {"correct horse battery",
                                    "Gr\xc3\xbc\xc3\x9f"
                                    "e, se\xc3\xb1or \xc2\xa3"};

// The library's passes on files, with all the threads it would use.
age::Result seal_file(const std::string& in, const std::string& out, const std::string& passphrase,
                      unsigned work_factor) {
  const int in_fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  age::Options options;
  options.work_factor = work_factor;
  PassSource source(in_fd);
  DescriptorSink sink(out_fd);
  const age::Result result = age::seal_stream(source, sink, age_bytes(passphrase), options);
  ::close(in_fd);
  ::close(out_fd);
  return result;
}

age::Result open_file(const std::string& in, const std::string& out, const std::string& passphrase,
                      bool armored) {
  const int in_fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  PassSource source(in_fd);
  DescriptorSink sink(out_fd);
  const age::Result result = age::open_stream(source, armored, sink, age_bytes(passphrase));
  ::close(in_fd);
  ::close(out_fd);
  return result;
}

class AgeInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kAgeTool, X_OK), 0) << "Debian's age is a test dependency (scripts/deps.sh)";
  }
  TempDir dir_;
};

TEST_F(AgeInterop, AgeOpensWhatThisProgramSeals) {
  for (const std::string& passphrase : kPassphrases) {
    for (const size_t size : kSizes) {
      const std::string plain = random_bytes(size, static_cast<uint32_t>(size));
      write_file(dir_ / "plain", plain);
      // A cheap work factor, except once at the one written by default.
      const unsigned work_factor = size == 1 ? age::kDefaultWorkFactor : kTestWorkFactor;
      ASSERT_EQ(seal_file(dir_ / "plain", dir_ / "sealed", passphrase, work_factor).outcome,
                PassOutcome::kDone);
      ASSERT_TRUE(age_open_file(dir_ / "sealed", dir_ / "opened", passphrase))
          << size << " " << passphrase;
      // age creates no output for an empty plaintext.
      EXPECT_EQ(read_file(dir_ / "opened").value_or(""), plain) << size;
      unlink((dir_ / "opened").c_str());
    }
  }
}

TEST_F(AgeInterop, ThisProgramOpensWhatAgeSeals) {
  for (const std::string& passphrase : kPassphrases) {
    for (const size_t size : kSizes) {
      const std::string plain = random_bytes(size, static_cast<uint32_t>(size) + 1);
      write_file(dir_ / "plain", plain);
      ASSERT_TRUE(age_seal_file(dir_ / "plain", dir_ / "sealed", passphrase)) << size;
      ASSERT_EQ(open_file(dir_ / "sealed", dir_ / "opened", passphrase, false).outcome,
                PassOutcome::kDone)
          << size << " " << passphrase;
      EXPECT_TRUE(read_file(dir_ / "opened") == plain) << size;
      if (size == 0) {
        EXPECT_EQ(open_file(dir_ / "sealed", dir_ / "opened", passphrase + "x", false).outcome,
                  PassOutcome::kWrongSequence);
      }
    }
  }
}

TEST_F(AgeInterop, ThisProgramOpensAgesArmor) {
  for (const size_t size : {size_t{0}, size_t{47}, size_t{48}, size_t{65537}}) {
    const std::string plain = random_bytes(size, 9);
    write_file(dir_ / "plain", plain);
    ASSERT_TRUE(age_seal_file(dir_ / "plain", dir_ / "sealed.asc", kPassphrases[1], true));
    ASSERT_TRUE(read_file(dir_ / "sealed.asc")->starts_with("-----BEGIN AGE ENCRYPTED FILE-----"));
    ASSERT_EQ(open_file(dir_ / "sealed.asc", dir_ / "opened", kPassphrases[1], true).outcome,
              PassOutcome::kDone)
        << size;
    EXPECT_TRUE(read_file(dir_ / "opened") == plain) << size;
  }
}

}  // namespace
}  // namespace quindora::testing
