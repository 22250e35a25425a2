// Files opened the way every file of the program is opened on Windows: UTF-16 names, every
// other program still free to read, write and delete them, and a C runtime descriptor over
// the handle, which the portable code reads and writes.
#pragma once

#include <windows.h>

#include <string>

namespace quindora::windows {

// CreateFileW on the UTF-8 `name`; INVALID_HANDLE_VALUE with errno set on failure, EINVAL
// for a name with a zero byte in it, EISDIR when `name` is a folder and `access` asked
// for data.
HANDLE open_handle(const std::string& name, DWORD access, DWORD disposition, DWORD flags = 0);
HANDLE open_handle(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags = 0);

// A descriptor that owns `handle` (closing it closes the handle); -1 with errno set, and
// the handle closed, on failure.
int descriptor_of(HANDLE handle, int open_flags);

// The handle behind `fd`, or INVALID_HANDLE_VALUE.
HANDLE handle_of(int fd);

// Volume and index of the file open at `handle`: its identity on this system.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  DWORD links = 0;
  DWORD attributes = 0;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
  }
};
bool identity_of(HANDLE handle, FileIdentity& identity);

}  // namespace quindora::windows
