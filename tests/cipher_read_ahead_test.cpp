#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cipher/keystream.h"
#include "cipher/read_ahead.h"
#include "support/child.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::random_bytes;
using testing::run_in_child;
using testing::TempDir;
using testing::write_file;

constexpr size_t kSmallBlock = 4096;

Keystream key_of(std::string_view sequence) {
  return derive_keystream(sequence);
}

// The source shifted by one transform over the whole stream at once.
std::string shifted_whole(std::string data, std::string_view sequence) {
  BlockTransform whole(key_of(sequence), Direction::kEncrypt);
  whole.apply(reinterpret_cast<uint8_t*>(data.data()), data.size());
  return data;
}

// Everything the reader hands out, block after block, with the sizes it gave.
struct Collected {
  std::string bytes;
  std::vector<ptrdiff_t> sizes;
  ReadBlock last;
};

Collected collect(ReadAhead& reader) {
  Collected c;
  for (;;) {
    c.last = reader.next();
    c.sizes.push_back(c.last.size);
    if (c.last.size <= 0) return c;
    c.bytes.append(reinterpret_cast<const char*>(c.last.data), static_cast<size_t>(c.last.size));
  }
}

int open_read(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Many times round the ring of slots, with a short last block: the blocks come in order,
// each shifted as the continuation of the one before, and the end repeats once reached;
// the same with the reader on a thread of its own and without one (a single CPU).
TEST(ReadAhead, BlocksInOrderShiftedAsOneStreamAndTheEndRepeats) {
  TempDir dir;
  const std::string data = random_bytes(37 * kSmallBlock + 123, 11);
  write_file(dir / "in", data);
  for (bool in_parallel : {true, false}) {
    const int fd = open_read(dir / "in");
    ASSERT_GE(fd, 0);
    const std::string sequence = "odd length";  // a phase that moves across block borders
    BlockTransform transform(key_of(sequence), Direction::kEncrypt);
    {
      PassSource source(fd);
      ReadAhead reader(source, transform, kSmallBlock, in_parallel);
      const Collected c = collect(reader);
      EXPECT_EQ(c.bytes, shifted_whole(data, sequence)) << in_parallel;
      ASSERT_EQ(c.sizes.size(), 39u);
      EXPECT_EQ(c.sizes[37], 123);
      EXPECT_EQ(c.sizes[38], 0);
      EXPECT_EQ(reader.next().size, 0);
      EXPECT_EQ(reader.next().size, 0);
    }
    close(fd);
  }
}

// A source that cannot be read reports its error in place of the first block, and keeps
// reporting it.
TEST(ReadAhead, ReadErrorComesWithItsNumberAndStays) {
  TempDir dir;
  const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  BlockTransform transform(key_of("x"), Direction::kEncrypt);
  {
    PassSource source(fd);
    ReadAhead reader(source, transform, kSmallBlock);
    for (int i = 0; i < 2; ++i) {
      const ReadBlock b = reader.next();
      EXPECT_EQ(b.size, -1);
      EXPECT_EQ(b.error, EISDIR);
    }
  }
  close(fd);
}

// A writer that gives up early must not be kept waiting by its reader: neither by one
// that filled every slot and waits for one to come back, nor by one waiting on a pipe
// whose writer says nothing. (A reader that never stopped would hang the test.)
TEST(ReadAhead, StopsWhenGivenUpWhateverTheReaderIsWaitingFor) {
  TempDir dir;
  write_file(dir / "in", random_bytes(3 * ReadAhead::kSlots * kSmallBlock, 12));
  const int file = open_read(dir / "in");
  ASSERT_GE(file, 0);
  BlockTransform transform(key_of("x"), Direction::kEncrypt);
  {
    PassSource source(file);
    ReadAhead reader(source, transform, kSmallBlock);
    EXPECT_EQ(reader.next().size, static_cast<ptrdiff_t>(kSmallBlock));
  }
  close(file);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  {
    PassSource source(fds[0]);
    ReadAhead reader(source, transform, kSmallBlock);
    EXPECT_EQ(reader.next().size, 3);
    usleep(20000);  // time for the reader to be waiting for more from the silent pipe
  }
  close(fds[0]);
  close(fds[1]);
}

// Where no thread can be started (a process limit), each block is read when it is asked
// for, with the same result. Checked in a child process of an unprivileged user, whom the
// limit binds.
TEST(ReadAhead, WithoutAThreadReadsEachBlockWhenAskedFor) {
  TempDir dir;
  const std::string data = random_bytes(9 * kSmallBlock + 7, 13);
  write_file(dir / "in", data);
  const std::string sequence = "no thread";
  const auto child = run_in_child(
      [&] {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return std::string("no limit");
        try {
          std::thread probe([] {});
          probe.join();
          return std::string("a thread started in spite of the limit");
        } catch (const std::system_error&) {
        }
        const int fd = open_read(dir / "in");
        BlockTransform transform(key_of(sequence), Direction::kEncrypt);
        PassSource source(fd);
        ReadAhead reader(source, transform, kSmallBlock);
        return collect(reader).bytes;
      },
      true);
  ASSERT_EQ(child.status, 0);
  EXPECT_EQ(child.output, shifted_whole(data, sequence));
}

}  // namespace
}  // namespace quindora
