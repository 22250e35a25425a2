// The one pipeline of every pass: chunks in order whatever the threads and the reads, a
// read error with its number, and a failure that stops a read waiting on a silent pipe.
#include "cipher/pass_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cipher/keystream.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::random_bytes;
using testing::TempDir;
using testing::write_file;

constexpr size_t kSmallChunk = 4096;

// What the pipeline wrote, and how: the sizes of the writes.
struct Collecting : Sink {
  std::string bytes;
  std::vector<size_t> writes;
  bool fails = false;
  bool write(const uint8_t* data, size_t size) override {
    if (fails) {
      errno = ENOSPC;
      return false;
    }
    bytes.append(reinterpret_cast<const char*>(data), size);
    writes.push_back(size);
    return true;
  }
};

PipelineSetup setup_of(bool whole_chunks, unsigned threads) {
  PipelineSetup setup{};
  setup.whole_chunks = whole_chunks;
  setup.read_size = kSmallChunk;
  setup.buffer_size = kSmallChunk;
  setup.threads = threads;
  setup.writer_reads = threads % 2 == 1;  // both ways among the cases
  return setup;
}

// A transform that shifts each chunk as the bytes at its offset, so that the output is the
// whole stream shifted only when every chunk came with its right offset, in order.
struct Shift {
  BlockTransform transform{derive_keystream("sequence"), Direction::kEncrypt};
  ChunkTransform function() const {
    return [this](const Chunk& chunk) -> ptrdiff_t {
      transform.apply_at(chunk.data, chunk.size, chunk.offset);
      return static_cast<ptrdiff_t>(chunk.size);
    };
  }
};

// Whole chunks read in slots of kSlot bytes with kGap bytes after each: the transform moves
// them together again, so the output is the stream only when each byte was in its slot.
constexpr size_t kSlot = 1000;
constexpr size_t kGap = 24;
struct SlottedShift : Shift {
  ChunkTransform function() const {
    return [this](const Chunk& chunk) -> ptrdiff_t {
      for (size_t at = 0; at < chunk.size; at += kSlot)
        std::memmove(chunk.data + at, chunk.data + at / kSlot * (kSlot + kGap),
                     std::min(kSlot, chunk.size - at));
      transform.apply_at(chunk.data, chunk.size, chunk.offset);
      return static_cast<ptrdiff_t>(chunk.size);
    };
  }
};

std::string shifted_whole(std::string data) {
  BlockTransform whole(derive_keystream("sequence"), Direction::kEncrypt);
  whole.apply(reinterpret_cast<uint8_t*>(data.data()), data.size());
  return data;
}

// A file of many chunks with a short last one, and a pipe written in uneven pieces: read
// whole or as the reads come, by the caller alone or with workers, the output is the stream
// shifted as one; read as they come, a pipe's chunks are no larger than a chunk. Whole
// chunks read in slots come out the same.
TEST(PassPipeline, ChunksComeInOrderWithTheirOffsets) {
  const std::string data = random_bytes(37 * kSmallChunk + 123, 3);
  TempDir dir;
  write_file(dir / "in", data);
  enum class Reads { kSome, kWhole, kWholeInSlots };
  for (const bool from_pipe : {false, true}) {
    for (const Reads reads : {Reads::kSome, Reads::kWhole, Reads::kWholeInSlots}) {
      for (const unsigned threads : {1U, 2U, 5U}) {
        const bool whole = reads != Reads::kSome;
        const bool slotted = reads == Reads::kWholeInSlots;
        SCOPED_TRACE(std::string(from_pipe ? "pipe" : "file") + (whole ? ", whole" : ", some") +
                     (slotted ? " in slots" : "") + ", threads " + std::to_string(threads));
        int fds[2] = {-1, -1};
        std::thread writer;
        if (from_pipe) {
          ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
          writer = std::thread([&] {
            for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 + 7) {
              piece = std::min(piece, data.size() - at);
              ASSERT_EQ(::write(fds[1], data.data() + at, piece), static_cast<ssize_t>(piece));
            }
            close(fds[1]);
          });
        } else {
          fds[0] = open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
        }
        PassSource source(fds[0]);
        Collecting out;
        PipelineSetup setup = setup_of(whole, threads);
        if (slotted) {
          setup.slot = kSlot;
          setup.slot_gap = kGap;
          setup.buffer_size = (kSmallChunk + kSlot - 1) / kSlot * (kSlot + kGap);
        }
        const SlottedShift shift;
        const PipelineResult result = run_pipeline(
            source, out, setup, slotted ? shift.function() : shift.Shift::function(), {});
        if (writer.joinable()) writer.join();
        close(fds[0]);
        EXPECT_EQ(result.outcome, PassOutcome::kDone);
        EXPECT_EQ(result.bytes_read, data.size());
        EXPECT_TRUE(out.bytes == shifted_whole(data));
        for (const size_t size : out.writes) EXPECT_LE(size, kSmallChunk);
      }
    }
  }
}

TEST(PassPipeline, ReadErrorComesWithItsNumberBeforeAnyWrite) {
  TempDir dir;
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const unsigned threads : {1U, 2U}) {
    PassSource source(folder);
    Collecting out;
    const Shift shift;
    const PipelineResult result =
        run_pipeline(source, out, setup_of(false, threads), shift.function(), {});
    EXPECT_EQ(result.outcome, PassOutcome::kReadFailed);
    EXPECT_EQ(result.error, EISDIR);
    EXPECT_TRUE(out.writes.empty());
  }
  close(folder);
}

// The output fails while the source, a pipe, stays open and silent: the pipeline ends at
// once with the write failure (a pipeline that waited for the pipe's writer would never end).
TEST(PassPipeline, AFailureStopsAReadWaitingOnASilentPipe) {
  for (const unsigned threads : {1U, 2U, 4U}) {
    SCOPED_TRACE(threads);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string first = random_bytes(3 * kSmallChunk, 4);
    ASSERT_EQ(::write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    PassSource source(fds[0]);
    Collecting out;
    out.fails = true;
    const Shift shift;
    const PipelineResult result =
        run_pipeline(source, out, setup_of(false, threads), shift.function(), {});
    EXPECT_EQ(result.outcome, PassOutcome::kWriteFailed);
    EXPECT_EQ(result.error, ENOSPC);
    close(fds[1]);
    close(fds[0]);
  }
}

}  // namespace
}  // namespace quindora
