#include "system/files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "system/windows/open_file.h"

namespace quindora {

Result<void> close_file(int fd) {
  if (_close(fd) == 0) return {};
  return Failure{PassOutcome::kWriteFailed, errno};
}

// Windows has no inode numbers: a file is known by its volume's serial number and its
// index on that volume.
bool same_open_file(int a, int b) {
  windows::FileIdentity ia, ib;
  return windows::identity_of(windows::handle_of(a), ia) &&
         windows::identity_of(windows::handle_of(b), ib) && ia == ib;
}

bool names_open_file(const std::string& name, int fd) {
  windows::FileIdentity open, named;
  if (!windows::identity_of(windows::handle_of(fd), open)) return false;
  // No access to the data is asked for, so that any file, a folder too, can be looked at.
  const HANDLE handle = windows::open_handle(name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool same = windows::identity_of(handle, named) && open == named;
  CloseHandle(handle);
  return same;
}

SourceFile::SourceFile(const std::string& name) : fd_(-1) {
  const HANDLE handle =
      windows::open_handle(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle != INVALID_HANDLE_VALUE) fd_ = windows::descriptor_of(handle, _O_RDONLY | _O_BINARY);
  if (fd_ < 0) open_error_ = errno;
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) _close(fd_);
}

// Windows keeps who may read a file in its access list, which a new file inherits from its
// folder: there are no permission bits to pass on.
unsigned SourceFile::permission_bits() const {
  return 0666;
}

}  // namespace quindora
