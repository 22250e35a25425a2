/*
 * Opens files by name as Windows handles, wraps those in C runtime descriptors and reads their
 * identities. UTF-8 names are checked and widened before the UTF-16 overload opens them. After
 * descriptor_of, the caller must not close the handle itself.
 */
#include "system/windows/open_file.h"

#include <io.h>

#include <cerrno>

#include "system/windows/errors.h"
#include "system/windows/wide_text.h"

namespace quindora::windows {

HANDLE open_handle(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags) {
  const HANDLE handle =
      CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  // Saved first, because GetFileAttributesW may overwrite the last error.
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A folder refuses a data open with access denied, which errno_of alone would make EACCES.
  errno = folder && error == ERROR_ACCESS_DENIED ? EISDIR : errno_of(error);
  return INVALID_HANDLE_VALUE;
}

HANDLE open_handle(const std::string& name, DWORD access, DWORD disposition, DWORD flags) {
  // CreateFileW stops at a zero byte and would open a different, shorter name.
  if (name.find('\0') != std::string::npos || name.empty()) {
    errno = name.empty() ? ENOENT : EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  return open_handle(widened(name), access, disposition, flags);
}

int descriptor_of(HANDLE handle, int open_flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), open_flags);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

HANDLE handle_of(int fd) {
  // _get_osfhandle returns -1 for a bad descriptor, the same value as INVALID_HANDLE_VALUE.
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool identity_of(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
              info.nNumberOfLinks, info.dwFileAttributes};
  return true;
}

}  // namespace quindora::windows
