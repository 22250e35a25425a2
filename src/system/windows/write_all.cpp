#include "system/write_all.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

#include "system/windows/wide_text.h"

namespace quindora {
namespace {

// The console takes characters, not bytes: the program's UTF-8 text goes to it as such,
// whatever its code page.
bool write_console(HANDLE console, const void* data, size_t size) {
  const std::wstring text =
      windows::widened(std::string_view(static_cast<const char*>(data), size));
  const wchar_t* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
    // A success that took no characters counts as a failure, since left would not shrink and the
    // loop would never end.
    if (!WriteConsoleW(console, next, chunk, &written, nullptr) || written == 0) {
      errno = EIO;
      return false;
    }
    next += written;
    left -= written;
  }
  return true;
}

}  // namespace

bool write_all(int fd, const void* data, size_t size) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
    return write_console(handle, data, size);
  return write_all_unconverted(fd, data, size);
}

// Under Wine every GetConsoleMode is a round trip to its server: a destination asks once.
bool write_all_unconverted(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int n = _write(fd, next, chunk);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    next += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool seek_from_start(int fd, uint64_t offset) {
  return _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

// The descriptor's offset is put back after the write: the C library's descriptors have no
// positioned write of their own.
bool write_all_at(int fd, const void* data, size_t size, uint64_t offset) {
  const __int64 before = _lseeki64(fd, 0, SEEK_CUR);
  if (before < 0 || !seek_from_start(fd, offset)) return false;
  const bool written = write_all_unconverted(fd, data, size);
  const int error = errno;
  if (_lseeki64(fd, before, SEEK_SET) < 0) return false;
  errno = error;
  return written;
}

}  // namespace quindora
