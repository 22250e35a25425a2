#include "system/reading.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "system/windows/open_file.h"

namespace quindora {
namespace {

// How often a read waiting on a silent pipe looks whether it is still wanted.
constexpr DWORD kStopCheckMs = 50;

// Whether a read of `handle` would wait: only a pipe with nothing in it, or a console with
// no input, does; a file never.
bool would_wait(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer is gone reads its end at once.
      return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available == 0;
    }
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return GetConsoleMode(handle, &mode) && WaitForSingleObject(handle, 0) != WAIT_OBJECT_0;
    }
    default:
      return false;
  }
}

}  // namespace

ptrdiff_t read_some(int fd, uint8_t* data, size_t size) {
  const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
  const int n = _read(fd, data, chunk);
  // A pipe whose writer closed it has come to its end.
  if (n < 0 && errno == EPIPE) return 0;
  return n;
}

bool never_waits(int fd) {
  return GetFileType(windows::handle_of(fd)) == FILE_TYPE_DISK;
}

bool wait_readable(int fd, const std::atomic<bool>& stop) {
  const HANDLE handle = windows::handle_of(fd);
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (!would_wait(handle)) return true;
    Sleep(kStopCheckMs);
  }
}

}  // namespace quindora
