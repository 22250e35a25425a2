// A pass that fails in the dialog shows its panel, waits for the key that acknowledges it,
// and the next turn follows: whatever the system's text for the error, the failure never
// ends the interactive road. The errors are made by the two functions below, which stand
// in for the C library's open and read and fail for chosen names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/headless.h"
#include "control/interactive.h"
#include "control/request.h"
#include "support/files.h"

namespace {

constexpr std::string_view kRefusedOpen = "/open-refused";
constexpr std::string_view kRefusedRead = "/read-refused";
std::atomic<int> g_refused_fd{-1};

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  va_end(args);
  const std::string_view name(path);
  if (name.ends_with(kRefusedOpen)) {
    errno = EILSEQ;
    return -1;
  }
  const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
  if (name.ends_with(kRefusedRead)) g_refused_fd = fd;
  return fd;
}

extern "C" ssize_t read(int fd, void* buf, size_t size) {
  if (fd >= 0 && fd == g_refused_fd) {
    errno = EILSEQ;
    return -1;
  }
  return syscall(SYS_read, fd, buf, size);
}

namespace quindora {
namespace {

using testing::exists;
using testing::TempDir;
using testing::write_file;

struct RefusalCase {
  const char* name;
  std::string source;  // in the temporary folder
  std::string message;
  std::string reason;
};

TEST(DialogPassFailure, PanelThenTheNextTurnWhateverTheReason) {
  // glibc's text for EILSEQ has 49 characters, the value that once meant "leave".
  const RefusalCase cases[] = {
      {"open fails with EILSEQ", std::string(kRefusedOpen.substr(1)), " Cannot open input file. ",
       std::strerror(EILSEQ)},
      {"read fails with EILSEQ", std::string(kRefusedRead.substr(1)), " Cannot read input file. ",
       std::strerror(EILSEQ)},
      {"missing source", "missing", " Cannot open input file. ", std::strerror(ENOENT)},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / std::string(kRefusedRead.substr(1)), "data");
    HeadlessDevice device;
    Console con(device);
    Request request;
    device.type("x" + (dir / c.source) + "\r" + (dir / "out") + "\rpw\re");
    device.type("k");     // acknowledges the panel
    device.type("\x1b");  // leaves from the next turn's start screen
    device.record_frames(true);
    EXPECT_EQ(run_interactive(request, con).status, 0);
    g_refused_fd = -1;

    std::string second_row = " " + c.reason;
    second_row.resize(40, ' ');
    bool panel_shown = false;
    for (const Screen& frame : device.frames())
      panel_shown |=
          row_bytes(frame, 6, 21, 45) == c.message && row_bytes(frame, 7, 21, 60) == second_row;
    EXPECT_TRUE(panel_shown);
    EXPECT_EQ(device.keys_left(), 0u) << "the road ended before the next turn's key";
    EXPECT_FALSE(device.keys_exhausted());
    EXPECT_FALSE(exists(dir / "out"));
  }
}

}  // namespace
}  // namespace quindora
