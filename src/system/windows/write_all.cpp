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
Result<void> write_console(HANDLE console, const void* data, size_t size) {
  const std::wstring text =
      windows::widened(std::string_view(static_cast<const char*>(data), size));
  const wchar_t* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
    if (!WriteConsoleW(console, next, chunk, &written, nullptr) || written == 0)
      return Failure{PassOutcome::kWriteFailed, EIO};
    next += written;
    left -= written;
  }
  return {};
}

}  // namespace

Result<void> write_all(int fd, const void* data, size_t size) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
    return write_console(handle, data, size);
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int n = _write(fd, next, chunk);
    if (n <= 0) return Failure{PassOutcome::kWriteFailed, n == 0 ? EIO : errno};
    next += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace quindora
