// Sources beyond the everyday file: one of more than 4 GiB, and a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "cipher/classic_engine.h"
#include "cipher/file_pass.h"
#include "cipher/keystream.h"
#include "console/console.h"
#include "console/headless.h"
#include "control/pass_screen.h"
#include "support/expected_bytes.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::random_bytes;
using testing::read_file;
using testing::TempDir;

// Runs two unusual sources through the on-screen pass, using a headless device, and compares the
// destination with the expected keystream shift. The large test plants known data in a sparse file
// and probes the same offsets afterwards; the pipe test feeds the pass from a second thread and
// compares the whole output. Both also read the byte count back from the screen.
constexpr uint64_t kGiB = uint64_t{1} << 30;

bool pwrite_all(int fd, const std::string& data, uint64_t at) {
  return pwrite(fd, data.data(), data.size(), static_cast<off_t>(at)) ==
         static_cast<ssize_t>(data.size());
}

// Returns only the bytes that a single pread delivered, so an error or the end of the file gives
// an empty or short string. Callers must check the size before indexing.
std::string pread_some(int fd, size_t size, uint64_t at) {
  std::string out(size, '\0');
  const ssize_t n = pread(fd, out.data(), size, static_cast<off_t>(at));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Counts the space open to ordinary users. A failed statvfs yields 0, which makes the large test
// skip rather than fail.
uint64_t free_bytes(const std::string& path) {
  struct statvfs fs {};
  if (statvfs(path.c_str(), &fs) != 0) return 0;
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// A sparse 5 GiB source with data around the 4 GiB mark and at both ends: the destination
// is 5 GiB too, every probed byte moved by its keystream entry, and the count is exact.
TEST(LargeSource, MoreThanFourGibibytesWithTheExactCount) {
  TempDir dir;
  const uint64_t size = 5 * kGiB;
  if (free_bytes(dir.path()) < size + kGiB)
    GTEST_SKIP() << "needs " << (size + kGiB) / kGiB << " GiB free in " << dir.path()
                 << " for the 5 GiB destination";
  const std::string in = dir / "sparse";
  // 2^32 leaves 4 modulo 7, so a position that wrapped to 0 at 4 GiB would use entry 0 where entry
  // 4 is due, and the probes there would differ.
  const std::string sequence = "seven77";  // a length that divides no power of two
  const struct {
    uint64_t at;
    std::string data;
  } marks[] = {{0, random_bytes(4096, 1)},
               {4 * kGiB - 2048, random_bytes(4096, 2)},  // across the 32-bit boundary
               {size - 4096, random_bytes(4096, 3)}};
  {
    const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_TRUE(std::all_of(std::begin(marks), std::end(marks),
                            [fd](const auto& m) { return pwrite_all(fd, m.data, m.at); }));
    close(fd);
  }

  HeadlessDevice device;
  Console con(device);
  const PassRequest request{in, dir / "out", Direction::kEncrypt, sequence};
  const PassResult result = run_pass_on_screen(con, Road::kCommandLine, request);
  ASSERT_FALSE(result.failed()) << failure_line(request, result);
  EXPECT_EQ(row_bytes(con.screen(), 4, 1, 24), " Data Bytes : 5368709120");

  const int fd = open((dir / "out").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_END), static_cast<off_t>(size));
  const Keystream key = derive_keystream(sequence);
  auto expect_moved = [&](const std::string& plain, uint64_t at) {
    const std::string got = pread_some(fd, plain.size(), at);
    ASSERT_EQ(got.size(), plain.size()) << "at " << at;
    size_t wrong = 0;
    // The entry depends on the absolute offset, and the literal 7 must match the length of the
    // sequence. The outer cast wraps the sum to a byte: 250 plus 10 gives 4.
    for (size_t i = 0; i < plain.size(); ++i)
      if (static_cast<uint8_t>(got[i]) !=
          static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) + key.shift((at + i) % 7)))
        ++wrong;
    EXPECT_EQ(wrong, 0u) << "at " << at;
  };
  for (const auto& m : marks) expect_moved(m.data, m.at);
  // Holes read as zeros, so the destination holds the bare keystream entries here, beginning with
  // entry 5.
  expect_moved(std::string(8192, '\0'), 4 * kGiB + 4096);  // a hole past the mark
  close(fd);
}

// A pipe is read to its end like a file, however its writer splits the data.
TEST(PipeSource, EncryptsLikeAFile) {
  TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string plain = random_bytes(2 * kClassicBlock + 12345, 4);
  // A pipe holds a limited amount, so writing everything before the pass starts would block for
  // good.
  std::thread writer([&] {
    size_t done = 0;
    // Pieces grow as 1, 4, 13, 40 and so on, so reads meet uneven splits.
    for (size_t piece = 1; done < plain.size(); piece = piece * 3 + 1) {
      const size_t n = std::min(piece, plain.size() - done);
      if (write(fds[1], plain.data() + done, n) != static_cast<ssize_t>(n)) break;
      done += n;
    }
    // The reader sees the end of the data only once the write end is closed.
    close(fds[1]);
  });
  HeadlessDevice device;
  Console con(device);
  const PassRequest request{"/dev/fd/" + std::to_string(fds[0]), dir / "out", Direction::kEncrypt,
                            "pipe key"};
  const PassResult result = run_pass_on_screen(con, Road::kCommandLine, request);
  // Joining comes before the assertions, because leaving the test with a joinable thread would
  // terminate the program.
  writer.join();
  close(fds[0]);
  ASSERT_FALSE(result.failed()) << failure_line(request, result);
  EXPECT_EQ(row_bytes(con.screen(), 4, 1, 20), " Data Bytes : " + std::to_string(plain.size()));

  EXPECT_TRUE(read_file(dir / "out") == testing::shifted(plain, "pipe key", Direction::kEncrypt));
}

}  // namespace
}  // namespace quindora
