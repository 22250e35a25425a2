/*
 * Opens, closes and compares files for a pass. Each open here ends in open_file_at(), which adds
 * close-on-exec and reports failure through errno, kept by SourceFile for opened(). Two files are
 * one when device and inode both match.
 */
#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/posix/open_file.h"

namespace quindora {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int open_file_at(int folder, const std::string& name, int flags, mode_t mode) {
  // c_str() would end at the NUL, and the system would open a different, shorter name.
  if (name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  // A signal can interrupt an open that waits, as on a FIFO, so it is tried again.
  do
    fd = folder == AT_FDCWD ? ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode)
                            : ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int open_file(const std::string& name, int flags, mode_t mode) {
  return open_file_at(AT_FDCWD, name, flags, mode);
}

Result<void> close_file(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return {};
  return Failure{PassOutcome::kWriteFailed, errno};
}

bool same_open_file(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && same_file(sa, sb);
}

bool names_open_file(const std::string& name, int fd) {
  struct stat open {
  }, named{};
  if (fstat(fd, &open) != 0 || name.find('\0') != std::string::npos ||
      stat(name.c_str(), &named) != 0)
    return false;
  return same_file(open, named);
}

SourceFile::SourceFile(const std::string& name) : fd_(open_file(name, O_RDONLY)) {
  if (fd_ < 0) open_error_ = errno;
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

unsigned SourceFile::permission_bits() const {
  struct stat st {};
  // Mode 0100640 gives 0640, the file type masked off; 0666 stands in when fstat() fails, as with
  // fd_ at -1.
  return fstat(fd_, &st) == 0 ? st.st_mode & 0777 : 0666;
}

}  // namespace quindora
