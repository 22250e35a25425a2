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
#include "support/pty_run.h"

namespace quindora {
namespace {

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
// then, while the start screen waits for the next request, the program's writable memory
// is searched for every run of five bytes of the sequence and of one keystream period.
TEST(SecretMemory, AfterAPassNoPieceOfTheSequenceOrKeystreamStaysInMemory) {
  if (geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
  TempDir dir;
  testing::write_file(dir / "zeros", std::string(3 << 20, '\0'));
  const std::string sequence = "Kq7#vX2m!Rz9&pL4wB8^tN5c(Hj3";
  const Keystream key = derive_keystream(sequence);
  ASSERT_NE(key.check, 0) << "the keystream would be the sequence reversed";
  const std::string period(key.shifts.view().data(), static_cast<size_t>(key.length));
  std::unordered_set<uint64_t> pieces = pieces_of(sequence, false);
  pieces.merge(pieces_of(period, true));

  PtyRun::Options options;
  options.cwd = dir.path();
  PtyRun run({QUINDORA_BINARY}, options);
  ASSERT_NO_FATAL_FAILURE(testing::open_sequence_field(run, "zeros", "zeros.q"));
  run.send(sequence + "\r");  // in one piece, as a paste delivers it
  ASSERT_TRUE(run.wait_for_text("E to encrypt")) << run.terminal().dump();
  run.send("e");
  ASSERT_TRUE(run.wait_for_text("Hit a Key", 20000)) << run.terminal().dump();
  ASSERT_EQ(testing::read_file(dir / "zeros.q")->substr(0, period.size()), period);
  run.send("k");
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  run.settle();

  size_t bytes_read = 0;
  const std::vector<Found> found = search_writable_memory(run.pid(), pieces, bytes_read);
  EXPECT_GT(bytes_read, 0u);
  std::cout << "searched " << bytes_read << " bytes of writable memory\n";
  EXPECT_TRUE(found.empty()) << found.size() << " pieces, the first at 0x" << std::hex
                             << (found.empty() ? 0 : found[0].address) << " in "
                             << (found.empty() ? "" : found[0].region);
  for (size_t i = 0; i < found.size() && i < 200; ++i)
    std::cout << std::hex << "0x" << found[i].address << std::dec << " " << found[i].region << "\n";
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(20000).shell_status(), 0);
}

}  // namespace
}  // namespace quindora
