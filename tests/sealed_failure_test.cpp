// A sealed pass that cannot read or write, or meets a damaged chunk, ends with its reason
// and at once: the workers and the reader stop even while the source pipe stays open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "sealed_fixtures.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::as_bytes;
using testing::cheap_options;
using testing::kChunk;
using testing::MemoryFile;
using testing::random_bytes;
using testing::seal_text;

constexpr std::string_view kSequence = "failures";

StreamResult seal_fds(int in, int out, unsigned threads) {
  return sealed::seal_stream(in, out, as_bytes(kSequence), cheap_options(threads));
}

StreamResult open_fds(int in, int out, unsigned threads) {
  return sealed::open_stream(in, out, as_bytes(kSequence), cheap_options(threads));
}

// A folder opens for reading, but reading it fails.
TEST(SealedFailure, AnUnreadableSourceIsAReadError) {
  testing::TempDir dir;
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const unsigned threads : {1u, 4u}) {
    MemoryFile out;
    const StreamResult sealed_result = seal_fds(folder, out.fd(), threads);
    EXPECT_EQ(sealed_result.outcome, PassOutcome::kReadFailed);
    EXPECT_EQ(sealed_result.error, EISDIR);
    const StreamResult opened_result = open_fds(folder, out.fd(), threads);
    EXPECT_EQ(opened_result.outcome, PassOutcome::kReadFailed);
    EXPECT_EQ(opened_result.error, EISDIR);
  }
  close(folder);
}

TEST(SealedFailure, AFullDeviceIsAWriteError) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const std::string plain = random_bytes(3 * kChunk, 31);
  const std::string sealed_bytes = seal_text(plain, kSequence).output;
  for (const unsigned threads : {1u, 4u}) {
    MemoryFile plain_in(plain), sealed_in(sealed_bytes);
    const StreamResult sealed_result = seal_fds(plain_in.fd(), full, threads);
    EXPECT_EQ(sealed_result.outcome, PassOutcome::kWriteFailed);
    EXPECT_EQ(sealed_result.error, ENOSPC);
    const StreamResult opened_result = open_fds(sealed_in.fd(), full, threads);
    EXPECT_EQ(opened_result.outcome, PassOutcome::kWriteFailed);
    EXPECT_EQ(opened_result.error, ENOSPC);
  }
  close(full);
}

// Writes `bytes` to a pipe and keeps it open until `done`; the pass must not wait for the
// pipe's end to report a failure it has already met.
class OpenPipe {
 public:
  explicit OpenPipe(std::string bytes) : bytes_(std::move(bytes)) {
    if (pipe2(fds_, O_CLOEXEC) != 0) std::abort();
    writer_ = std::thread([this] {
      size_t done = 0;
      while (done < bytes_.size()) {
        const ssize_t n = write(fds_[1], bytes_.data() + done, bytes_.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      close(fds_[1]);
    });
  }
  // Closing the read end first ends a write that waits for room.
  ~OpenPipe() {
    close(fds_[0]);
    done_ = true;
    writer_.join();
  }
  OpenPipe(const OpenPipe&) = delete;
  OpenPipe& operator=(const OpenPipe&) = delete;

  int read_end() const { return fds_[0]; }

 private:
  std::string bytes_;
  int fds_[2];
  std::atomic<bool> done_{false};
  std::thread writer_;
};

TEST(SealedFailure, ADamagedChunkStopsThePassWhileThePipeStaysOpen) {
  signal(SIGPIPE, SIG_IGN);
  std::string sealed_bytes = seal_text(random_bytes(8 * kChunk, 32), kSequence).output;
  sealed_bytes.resize(testing::kHeader + 4 * testing::kSealedChunk);  // the rest never comes
  sealed_bytes[testing::kHeader + 10] ^= 1;
  for (const unsigned threads : {1u, 4u}) {
    OpenPipe source(sealed_bytes);
    MemoryFile out;
    const StreamResult result = open_fds(source.read_end(), out.fd(), threads);
    EXPECT_EQ(result.outcome, PassOutcome::kDamaged);
    EXPECT_TRUE(out.contents().empty());
  }
}

TEST(SealedFailure, AWriteErrorStopsThePassWhileThePipeStaysOpen) {
  signal(SIGPIPE, SIG_IGN);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const unsigned threads : {1u, 4u}) {
    OpenPipe source(random_bytes(4 * kChunk, 33));
    const StreamResult result = seal_fds(source.read_end(), full, threads);
    EXPECT_EQ(result.outcome, PassOutcome::kWriteFailed);
  }
  close(full);
}

}  // namespace
}  // namespace quindora
