// The sequence in the running program's memory: no other process of the same user may read
// that memory, and once a pass has ended no piece of the sequence or of its keystream stays
// in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "cipher/keystream.h"
#include "support/child.h"
#include "support/dialog_walk.h"
#include "support/files.h"
#include "support/named_case.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::PrintTo;

using testing::PtyRun;
using testing::TempDir;

constexpr size_t kPiece = 5;

uint64_t piece_at(const unsigned char* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, kPiece);
  return v;
}

// Every run of five bytes of `text`; with `cyclic`, those that wrap around its end too.
std::unordered_set<uint64_t> pieces_of(const std::string& text, bool cyclic) {
  std::unordered_set<uint64_t> pieces;
  const std::string doubled = cyclic ? text + text.substr(0, kPiece - 1) : text;
  for (size_t i = 0; i + kPiece <= doubled.size(); ++i)
    pieces.insert(piece_at(reinterpret_cast<const unsigned char*>(doubled.data() + i)));
  return pieces;
}

struct Found {
  std::string region;  // the line of /proc/PID/maps
  uint64_t address = 0;
};

// Reads every writable mapping of `pid` and looks for any of `pieces` in it. Mappings so
// large that they can only be reserved address space (a sanitizer's shadow) are passed by.
std::vector<Found> search_writable_memory(pid_t pid, const std::unordered_set<uint64_t>& pieces,
                                          size_t& bytes_read) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<Found> found;
  bytes_read = 0;
  if (mem < 0) {
    ADD_FAILURE() << "cannot open the memory: " << strerror(errno);
    return found;
  }
  std::string line;
  std::vector<unsigned char> buf;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    const uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (end - start > (1ull << 30)) continue;
    buf.resize(end - start);
    const ssize_t n = pread(mem, buf.data(), buf.size(), static_cast<off_t>(start));
    if (n < static_cast<ssize_t>(kPiece)) continue;
    bytes_read += static_cast<size_t>(n);
    for (size_t i = 0; i + kPiece <= static_cast<size_t>(n); ++i)
      if (pieces.count(piece_at(buf.data() + i)) != 0) found.push_back({line, start + i});
  }
  close(mem);
  return found;
}

// The program as a user other than root, when the test runs as root: the protection that
// is tested keeps out processes of the same user, which root is not bound by.
std::vector<std::string> as_unprivileged_user(std::vector<std::string> args) {
  if (geteuid() != 0) return args;
  std::vector<std::string> prefixed = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups"};
  prefixed.insert(prefixed.end(), args.begin(), args.end());
  return prefixed;
}

TEST(SecretMemory, AnotherProcessOfTheSameUserCannotReadTheProgramsMemory) {
  PtyRun run(as_unprivileged_user({QUINDORA_BINARY}));
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  const std::string mem = "/proc/" + std::to_string(run.pid()) + "/mem";
  const auto reader = testing::run_in_child(
      [&] {
        const int fd = open(mem.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string result = fd >= 0 ? "opened" : strerror(errno);
        if (fd >= 0) close(fd);
        return result;
      },
      true);
  EXPECT_EQ(reader.status, 0);
  EXPECT_EQ(reader.output, strerror(EACCES));
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(20000).shell_status(), 0);
}

// With no memory to lock (`ulimit -l 0`, a user without the right to exceed it) the buffers
// stay unlocked and the pass runs as ever.
TEST(SecretMemory, APassRunsWhereMemoryMayNotBeLocked) {
  TempDir dir;
  const std::string plain = testing::random_bytes(700000, 5);
  testing::write_file(dir / "plain", plain);
  const auto child = testing::run_in_child(
      [&] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_MEMLOCK, &none);
        std::string status;
        for (const auto& [mode, from, into] :
             {std::tuple{"e", "plain", "sealed"}, std::tuple{"u", "sealed", "back"}}) {
          const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
          const pid_t pid =
              testing::start({QUINDORA_BINARY, mode, dir / from, dir / into, "pw"}, null, null);
          close(null);
          status += std::to_string(testing::wait_code(pid)) + " ";
        }
        return status;
      },
      true);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "0 0 ");
  EXPECT_NE(testing::read_file(dir / "sealed"), plain);
  EXPECT_EQ(testing::read_file(dir / "back"), plain);
}

// An interactive pass over a file of zero bytes, whose encryption is the keystream itself;
// then, while "Hit a Key" waits and again while the start screen waits for the next
// request, the program's whole writable memory (every thread's whole stack among it) is
// searched for every run of five bytes of the sequence and of one keystream period.
// Unencrypting shifts the file's first bytes on the pass's own thread, as it looks for the
// sealed format's magic; sealing runs the pass on worker threads.
struct AfterPassCase {
  const char* name;
  std::string sequence;
  char mode;
  size_t size;              // of the file of zero bytes
  std::string destination;  // in the test's folder
  std::string end;          // the text on screen while the pass's end waits for a key
};

class AfterAPass : public ::testing::TestWithParam<AfterPassCase> {};

TEST_P(AfterAPass, NoPieceOfTheSequenceOrKeystreamStaysInMemory) {
  if (geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
  const AfterPassCase& c = GetParam();
  TempDir dir;
  testing::write_file(dir / "zeros", std::string(c.size, '\0'));
  const Keystream key = derive_keystream(c.sequence);
  ASSERT_NE(key.check, 0) << "the keystream would be the sequence reversed";
  const std::string period(key.shifts.view().data(), static_cast<size_t>(key.length));
  std::unordered_set<uint64_t> pieces = pieces_of(c.sequence, false);
  pieces.merge(pieces_of(period, true));
  std::string negated = period;
  for (char& ch : negated) ch = static_cast<char>(-static_cast<unsigned char>(ch));
  pieces.merge(pieces_of(negated, true));

  PtyRun::Options options;
  options.cwd = dir.path();
  PtyRun run({QUINDORA_BINARY}, options);
  ASSERT_NO_FATAL_FAILURE(testing::open_sequence_field(run, "zeros", c.destination));
  run.send(c.sequence + "\r");  // in one piece, as a paste delivers it
  ASSERT_TRUE(run.wait_for_text("E to encrypt")) << run.terminal().dump();
  run.send(std::string(1, c.mode));
  if (c.mode == 's') {
    ASSERT_TRUE(run.wait_for_text("once more")) << run.terminal().dump();
    run.send(c.sequence + "\r");
  }
  const auto expect_none_in_memory = [&](const char* when) {
    SCOPED_TRACE(when);
    run.settle();
    size_t bytes_read = 0;
    const std::vector<Found> found = search_writable_memory(run.pid(), pieces, bytes_read);
    EXPECT_GT(bytes_read, 0u);
    std::cout << when << ": searched " << bytes_read << " bytes of writable memory\n";
    EXPECT_TRUE(found.empty()) << found.size() << " pieces, the first at 0x" << std::hex
                               << (found.empty() ? 0 : found[0].address) << " in "
                               << (found.empty() ? "" : found[0].region);
    for (size_t i = 0; i < found.size() && i < 200; ++i)
      std::cout << std::hex << "0x" << found[i].address << std::dec << " " << found[i].region
                << "\n";
  };
  ASSERT_TRUE(run.wait_for_text(c.end, 20000)) << run.terminal().dump();
  if (c.mode == 'e' && c.end == "Hit a Key") {
    ASSERT_EQ(testing::read_file(dir / c.destination)->substr(0, period.size()), period);
  }
  expect_none_in_memory("while the pass's end waits for a key");
  run.send("k");
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  expect_none_in_memory("while the next start screen waits");
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(20000).shell_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, AfterAPass,
    ::testing::Values(
        AfterPassCase{"encrypt", "Kq7#vX2m!Rz9&pL4wB8^tN5c(Hj3", 'e', 3 << 20, "zeros.q",
                      "Hit a Key"},
        AfterPassCase{"encrypt_short_file", "Kq7#vX2m!Rz9&pL4wB8^tN5c(Hj3Yd6%gW1sQe0*", 'e', 300000,
                      "zeros.q", "Hit a Key"},
        AfterPassCase{"unencrypt", "Kq7#vX2m!Rz9&pL4wB8^", 'u', 3 << 20, "zeros.q", "Hit a Key"},
        AfterPassCase{"seal", "Kq7#vX2m!Rz9&pL4wB8^tN5c(Hj3Yd6%gW1s", 's', 3 << 20, "zeros.q",
                      "Hit a Key"},
        AfterPassCase{"encrypt_into_a_folder", "Kq7#vX2m!Rz9&pL4wB8^tN5c(Hj3", 'e', 300000, ".",
                      "Cannot open output file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every heap block the program gives back is searched for pieces of the sequence, as it
// was typed (UTF-8) and as the console's characters: the roads that take the sequence keep
// it in locked memory of their own, never in a block that goes back to the heap.
class FreedBlocks : public ::testing::Test {
 protected:
  // Pieces of eight bytes from the start, the middle and the end of `text`, in hexadecimal.
  static std::string needles_of(std::initializer_list<std::string> texts) {
    std::string list;
    for (const std::string& text : texts)
      for (const size_t at : {size_t{0}, text.size() / 2 - 4, text.size() - 8}) {
        static const char kHex[] = "0123456789abcdef";
        for (const char c : text.substr(at, 8)) {
          list += kHex[static_cast<unsigned char>(c) >> 4];
          list += kHex[static_cast<unsigned char>(c) & 0xF];
        }
        list += ',';
      }
    return list;
  }
  std::vector<std::string> hook(std::initializer_list<std::string> texts) const {
    return {std::string("LD_PRELOAD=") + QUINDORA_FREED_SECRETS,
            "QUINDORA_FREED_NEEDLES=" + needles_of(texts), "QUINDORA_FREED_REPORT=" + report(),
            "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
  std::string report() const { return dir / "freed"; }
  std::string found() const { return testing::read_file(report()).value_or(""); }

  TempDir dir;
  // Letters outside ASCII, so that the sequence is converted, and longer than any string
  // keeps within itself.
  const std::string typed =
      "S\xC3\xA9"
      "cr\xC3\xA8"
      "t-Kq7#vX2m!Rz9&pL4wB8^tN5c(Hj3Yd6%gW1s";
  const std::string console =
      "S\x82"
      "cr\x8A"
      "t-Kq7#vX2m!Rz9&pL4wB8^tN5c(Hj3Yd6%gW1s";
};

TEST_F(FreedBlocks, NoneHoldsTheSequenceOnTheCommandLine) {
  testing::write_file(dir / "plain", testing::random_bytes(100000, 8));
  // The hook sees what is freed: the destination's name goes back to the heap.
  const std::string name = dir / "a-destination-with-a-long-name";
  ASSERT_EQ(
      testing::run_with_pipes({QUINDORA_BINARY, "e", dir / "plain", name, "pw"}, "", hook({name}))
          .status.shell_status(),
      0);
  EXPECT_NE(found(), "") << "the hook found nothing where it must";
  std::remove(report().c_str());

  for (const char* mode : {"e", "s"}) {
    SCOPED_TRACE(mode);
    const auto given = testing::run_with_pipes(
        {QUINDORA_BINARY, mode, dir / "plain", dir / "given", typed}, "", hook({typed, console}));
    EXPECT_EQ(given.status.shell_status(), 0) << given.err;
    const auto read =
        testing::run_with_pipes({QUINDORA_BINARY, mode, dir / "plain", dir / "read", "-"},
                                typed + "\n", hook({typed, console}), 30000);
    EXPECT_EQ(read.status.shell_status(), 0) << read.err;
    EXPECT_EQ(found(), "");
  }
}

TEST_F(FreedBlocks, NoneHoldsTheSequenceTypedInTheDialog) {
  testing::write_file(dir / "plain", testing::random_bytes(100000, 9));
  PtyRun::Options options;
  options.cwd = dir.path();
  options.env = hook({typed, console});
  PtyRun run({QUINDORA_BINARY}, options);
  ASSERT_NO_FATAL_FAILURE(testing::open_sequence_field(run, "plain", "made"));
  run.send(typed + "\r");
  ASSERT_TRUE(run.wait_for_text("E to encrypt")) << run.terminal().dump();
  run.send("s");
  ASSERT_TRUE(run.wait_for_text("once more")) << run.terminal().dump();
  for (const char ch : typed) run.send(std::string(1, ch));  // key by key this time
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text("Hit a Key", 20000)) << run.terminal().dump();
  run.send("k");
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(20000).shell_status(), 0);
  EXPECT_EQ(found(), "");
}

}  // namespace
}  // namespace quindora
