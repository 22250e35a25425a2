// A sealed pass over more than 4 GiB: a sparse source is sealed into a pipe, opened from it
// into a second pipe, and every byte that comes out is checked, with no sealed file on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sealed_fixtures.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::as_bytes;
using testing::random_bytes;

constexpr uint64_t kGiB = uint64_t{1} << 30;

struct Mark {
  uint64_t at;
  std::string data;
};

// What byte range [at, at + size) of the sparse source holds: zeros, and the marks.
void expected_bytes(const std::vector<Mark>& marks, uint64_t at, size_t size, char* out) {
  std::memset(out, 0, size);
  for (const Mark& mark : marks) {
    const uint64_t from = std::max(at, mark.at);
    const uint64_t to = std::min(at + size, mark.at + mark.data.size());
    if (from < to) std::memcpy(out + (from - at), mark.data.data() + (from - mark.at), to - from);
  }
}

TEST(SealedLargeSource, MoreThanFourGibibytesThroughPipes) {
  signal(SIGPIPE, SIG_IGN);  // a pass that stops early must fail, not end the test
  testing::TempDir dir;
  const std::string source = dir / "sparse";
  // Not a whole number of chunks, so the last one is short.
  const uint64_t size = 4 * kGiB + testing::kChunk / 2 + 7;
  const std::vector<Mark> marks = {{0, random_bytes(4096, 1)},
                                   {4 * kGiB - 2048, random_bytes(4096, 2)},  // across 2^32
                                   {size - 5000, random_bytes(5000, 3)}};
  {
    const int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    for (const Mark& mark : marks)
      ASSERT_EQ(pwrite(fd, mark.data.data(), mark.data.size(), static_cast<off_t>(mark.at)),
                static_cast<ssize_t>(mark.data.size()));
    close(fd);
  }
  int sealed_pipe[2], opened_pipe[2];
  ASSERT_EQ(pipe2(sealed_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(opened_pipe, O_CLOEXEC), 0);
  for (const int fd : {sealed_pipe[1], opened_pipe[1]}) fcntl(fd, F_SETPIPE_SZ, 1 << 20);

  const std::string_view sequence = "large";
  StreamResult sealed_result, opened_result;
  std::thread sealer([&] {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    sealed_result =
        sealed::seal_stream(in, sealed_pipe[1], as_bytes(sequence), testing::cheap_options());
    close(in);
    close(sealed_pipe[1]);
  });
  std::thread opener([&] {
    opened_result = sealed::open_stream(sealed_pipe[0], opened_pipe[1], as_bytes(sequence),
                                        testing::cheap_options());
    close(sealed_pipe[0]);
    close(opened_pipe[1]);
  });

  uint64_t count = 0, wrong_blocks = 0;
  std::vector<char> got(1 << 20), expected(1 << 20);
  ssize_t n;
  while ((n = read(opened_pipe[0], got.data(), got.size())) > 0) {
    expected_bytes(marks, count, static_cast<size_t>(n), expected.data());
    if (std::memcmp(got.data(), expected.data(), static_cast<size_t>(n)) != 0) ++wrong_blocks;
    count += static_cast<uint64_t>(n);
  }
  close(opened_pipe[0]);
  sealer.join();
  opener.join();

  EXPECT_EQ(sealed_result.outcome, PassOutcome::kDone);
  EXPECT_EQ(sealed_result.bytes, size);
  EXPECT_EQ(opened_result.outcome, PassOutcome::kDone);
  EXPECT_EQ(opened_result.bytes, size);
  EXPECT_EQ(count, size);
  EXPECT_EQ(wrong_blocks, 0u);
}

}  // namespace
}  // namespace quindora
