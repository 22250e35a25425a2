/*
 * Thin wrappers over open, close and stat that report failure by their return value, plus an owner
 * that opens a source read-only and closes its descriptor on destruction.
 */
#include "cipher/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quindora {

int open_file(const std::string& name, int flags, mode_t mode) {
  if (name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool close_file(int fd) {
  return ::close(fd) == 0 || errno == EINTR;
}

bool names_open_file(const std::string& name, int fd) {
  struct stat open {
  }, named{};
  if (fstat(fd, &open) != 0 || name.find('\0') != std::string::npos ||
      stat(name.c_str(), &named) != 0)
    return false;
  // Inode numbers repeat across file systems, so only device and inode together identify a file.
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

SourceFile::SourceFile(const std::string& name) : fd_(open_file(name, O_RDONLY)) {}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quindora
