// Sealing and opening round trips: every size around the chunk boundaries, serial and
// parallel, from memory files, pipes and bytes the caller read already.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sealed_fixtures.h"
#include "support/files.h"

namespace quindora {
namespace {

using sealed::Options;
using sealed::Result;
using testing::as_bytes;
using testing::cheap_options;
using testing::kChunk;
using testing::kHeader;
using testing::MemoryFile;
using testing::open_text;
using testing::random_bytes;
using testing::seal_text;
using testing::sealed_size;

constexpr std::string_view kSequence = "round trip";

struct RoundTrip {
  size_t size;
  std::optional<unsigned> threads;
};

class SealedRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The sealed file has the size the format gives, opens to the same bytes, and both counts
// are the plaintext's.
TEST_P(SealedRoundTrip, OpensToTheSameBytes) {
  const RoundTrip& trip = GetParam();
  const std::string plain = random_bytes(trip.size, static_cast<uint32_t>(trip.size));
  const Options options = cheap_options(trip.threads);
  const auto sealed_file = seal_text(plain, kSequence, options);
  ASSERT_EQ(sealed_file.result.outcome, PassOutcome::kDone);
  EXPECT_EQ(sealed_file.result.bytes, plain.size());
  ASSERT_EQ(sealed_file.output.size(), sealed_size(plain.size()));
  EXPECT_TRUE(sealed::looks_sealed(as_bytes(sealed_file.output)));
  // No plaintext shows through (a 32-byte run of it would be a slip).
  if (plain.size() >= 32) {
    EXPECT_EQ(sealed_file.output.find(plain.substr(plain.size() / 2, 32)), std::string::npos);
  }

  const auto opened = open_text(sealed_file.output, kSequence, options);
  ASSERT_EQ(opened.result.outcome, PassOutcome::kDone);
  EXPECT_EQ(opened.result.bytes, plain.size());
  EXPECT_TRUE(opened.output == plain);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SealedRoundTrip,
    ::testing::Values(RoundTrip{0, 1}, RoundTrip{1, 1}, RoundTrip{kChunk - 1, 1},
                      RoundTrip{kChunk, 1}, RoundTrip{kChunk + 1, 1}, RoundTrip{3 * kChunk, 1},
                      RoundTrip{0, 4}, RoundTrip{1, 4}, RoundTrip{kChunk - 1, 4},
                      RoundTrip{kChunk, 4}, RoundTrip{kChunk + 1, 4}, RoundTrip{3 * kChunk, 4},
                      RoundTrip{37 * kChunk + 12345, 2}, RoundTrip{37 * kChunk + 12345, 3},
                      RoundTrip{37 * kChunk + 12345, {}}),
    [](const auto& info) {
      return "Bytes" + std::to_string(info.param.size) + "Threads" +
             (info.param.threads ? std::to_string(*info.param.threads) : "Default");
    });

// Every file gets its own salt and file nonce, so the same bytes never seal the same way.
TEST(SealedFile, EachSealingIsFresh) {
  const Options options = cheap_options();
  const auto first = seal_text("same bytes", kSequence, options);
  const auto second = seal_text("same bytes", kSequence, options);
  ASSERT_EQ(first.output.size(), second.output.size());
  using sealed::format::kFileNonceAt;
  using sealed::format::kSaltAt;
  EXPECT_NE(first.output.substr(kSaltAt, 16), second.output.substr(kSaltAt, 16));
  EXPECT_NE(first.output.substr(kFileNonceAt, 16), second.output.substr(kFileNonceAt, 16));
  EXPECT_NE(first.output.substr(kHeader), second.output.substr(kHeader));
}

// The header says what was sealed with: magic, version and the cost in little-endian.
TEST(SealedFile, HeaderCarriesTheCost) {
  Options options = cheap_options();
  options.cost = {2, 300};
  const auto sealed_file = seal_text("x", kSequence, options);
  ASSERT_EQ(sealed_file.result.outcome, PassOutcome::kDone);
  EXPECT_EQ(sealed_file.output.substr(0, 17),
            std::string("\x89QSEAL\r\n\x01\x02\0\0\0\x2c\x01\0\0", 17));
  EXPECT_EQ(open_text(sealed_file.output, kSequence).result.outcome, PassOutcome::kDone);
}

// Sealing refuses a cost it would refuse to open, and below Argon2id's minimum.
TEST(SealedFile, SealingRefusesACostOutOfBounds) {
  for (const sealed::Cost cost : {sealed::Cost{0, 8}, sealed::Cost{1, 7}, sealed::Cost{9, 8},
                                  sealed::Cost{1, 1024 * 1024 + 1}}) {
    Options options = cheap_options();
    options.cost = cost;
    const auto sealed_file = seal_text("x", kSequence, options);
    EXPECT_EQ(sealed_file.result.outcome, PassOutcome::kSealFailed) << cost.passes;
    EXPECT_TRUE(sealed_file.output.empty());
  }
}

// Bytes the pass read ahead to tell the format count as the source's first bytes, wherever
// the split falls: inside the magic, at the header's end, or inside the first chunk.
TEST(SealedFile, BytesReadAheadComeFirst) {
  const std::string plain = random_bytes(2 * kChunk + 999, 7);
  const auto sealed_file = seal_text(plain, kSequence);
  for (const size_t split : {size_t{0}, size_t{5}, size_t{8}, kHeader, PassSource::kMaxAhead}) {
    SCOPED_TRACE(split);
    {
      MemoryFile in(plain), out;
      PassSource source(in.fd());
      ASSERT_TRUE(source.read_ahead(split));
      DescriptorSink output(out.fd());
      const Result result =
          sealed::seal_stream(source, output, as_bytes(kSequence), cheap_options(2));
      ASSERT_EQ(result.outcome, PassOutcome::kDone);
      EXPECT_TRUE(open_text(out.contents(), kSequence).output == plain);
    }
    {
      MemoryFile in(sealed_file.output), out;
      PassSource source(in.fd());
      ASSERT_TRUE(source.read_ahead(split));
      DescriptorSink output(out.fd());
      const Result result =
          sealed::open_stream(source, output, as_bytes(kSequence), cheap_options(2));
      ASSERT_EQ(result.outcome, PassOutcome::kDone);
      EXPECT_TRUE(out.contents() == plain);
    }
  }
}

// Writes `bytes` to a pipe in pieces of growing, uneven sizes, then closes it.
std::thread feed_pipe(int fd, const std::string& bytes) {
  return std::thread([fd, &bytes] {
    size_t done = 0;
    for (size_t piece = 1; done < bytes.size(); piece = piece * 3 + 1) {
      const size_t n = std::min(piece, bytes.size() - done);
      if (write(fd, bytes.data() + done, n) != static_cast<ssize_t>(n)) break;
      done += n;
    }
    close(fd);
  });
}

// A pipe is read to its end however its writer splits the data, for both passes.
TEST(SealedFile, PipesInAndOut) {
  const std::string plain = random_bytes(5 * kChunk + 77, 8);
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  std::thread writer = feed_pipe(in[1], plain);
  MemoryFile sealed_out;
  const Result sealed_result =
      sealed::seal_stream(in[0], sealed_out.fd(), as_bytes(kSequence), cheap_options());
  writer.join();
  close(in[0]);
  ASSERT_EQ(sealed_result.outcome, PassOutcome::kDone);

  const std::string sealed_bytes = sealed_out.contents();
  ASSERT_EQ(pipe(in), 0);
  writer = feed_pipe(in[1], sealed_bytes);
  MemoryFile opened;
  const Result opened_result =
      sealed::open_stream(in[0], opened.fd(), as_bytes(kSequence), cheap_options());
  writer.join();
  close(in[0]);
  ASSERT_EQ(opened_result.outcome, PassOutcome::kDone);
  EXPECT_TRUE(opened.contents() == plain);
}

// Progress comes on the caller's thread, after each chunk, rising to the plaintext's size.
TEST(SealedFile, ProgressCountsPlaintextOnTheCallersThread) {
  const std::string plain = random_bytes(4 * kChunk + 5, 9);
  const std::thread::id caller = std::this_thread::get_id();
  for (const bool sealing : {true, false}) {
    SCOPED_TRACE(sealing ? "seal" : "open");
    const std::string source = sealing ? plain : seal_text(plain, kSequence).output;
    std::vector<uint64_t> counts;
    bool elsewhere = false;
    MemoryFile in(source), out;
    const sealed::Progress progress = [&](uint64_t bytes) {
      counts.push_back(bytes);
      elsewhere |= std::this_thread::get_id() != caller;
    };
    const Result result = sealing ? sealed::seal_stream(in.fd(), out.fd(), as_bytes(kSequence),
                                                        cheap_options(3), progress)
                                  : sealed::open_stream(in.fd(), out.fd(), as_bytes(kSequence),
                                                        cheap_options(3), progress);
    ASSERT_EQ(result.outcome, PassOutcome::kDone);
    EXPECT_EQ(counts,
              (std::vector<uint64_t>{kChunk, 2 * kChunk, 3 * kChunk, 4 * kChunk, 4 * kChunk + 5}));
    EXPECT_FALSE(elsewhere);
  }
}

// The starter the caller gives starts every worker; when it cannot start any, the caller's
// own thread does the whole pass.
TEST(SealedFile, WorkersComeFromTheGivenStarter) {
  const std::string plain = random_bytes(6 * kChunk, 10);
  std::atomic<int> started{0};
  Options counting = cheap_options(5);
  counting.start_thread = [&started](std::function<void()> body) {
    ++started;
    return std::thread(std::move(body));
  };
  EXPECT_TRUE(open_text(seal_text(plain, kSequence, counting).output, kSequence).output == plain);
  EXPECT_EQ(started.load(), 4);  // the caller's thread is the fifth

  Options failing = cheap_options(5);
  failing.start_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const auto sealed_file = seal_text(plain, kSequence, failing);
  ASSERT_EQ(sealed_file.result.outcome, PassOutcome::kDone);
  const auto opened = open_text(sealed_file.output, kSequence, failing);
  ASSERT_EQ(opened.result.outcome, PassOutcome::kDone);
  EXPECT_TRUE(opened.output == plain);
}

TEST(SealedFile, LooksSealedOnlyWithTheWholeMagic) {
  EXPECT_TRUE(sealed::looks_sealed(as_bytes("\x89QSEAL\r\n")));
  EXPECT_TRUE(sealed::looks_sealed(as_bytes("\x89QSEAL\r\nmore")));
  EXPECT_FALSE(sealed::looks_sealed(as_bytes("\x89QSEAL\r")));
  EXPECT_FALSE(sealed::looks_sealed(as_bytes("\x89QSEAL\n\n")));
  EXPECT_FALSE(sealed::looks_sealed({}));
}

TEST(SealedFile, DefaultThreadsFollowTheCpusAllowed) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(default_threads(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(default_threads(),
            std::min<unsigned>(static_cast<unsigned>(CPU_COUNT(&saved)), kMaxThreads));
}

}  // namespace
}  // namespace quindora
