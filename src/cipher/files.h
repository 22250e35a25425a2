// Opening and closing the files of a pass at the level of the system's descriptors.
#pragma once

#include <sys/types.h>

#include <string>

namespace quindora {

// Opens `name` with `flags` (close-on-exec, never as the controlling terminal), going on
// after EINTR. -1 with errno set on failure; a name with a zero byte in it is EINVAL, since
// the system would open another file, the name cut at that byte.
int open_file(const std::string& name, int flags, mode_t mode = 0);

// Closes `fd`; false when the system reports that data did not reach the file. A close
// interrupted by a signal has still released the descriptor on Linux, so it is not repeated.
bool close_file(int fd);

// True when `name` is the file open at `fd`, by whatever path or link it is named.
bool names_open_file(const std::string& name, int fd);

// The source, closed when the pass ends however it ends.
class SourceFile {
 public:
  explicit SourceFile(const std::string& name);
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace quindora
