// The files of a pass at the level of the system's descriptors: the source, closing, and
// telling whether two names or descriptors are one file.
#pragma once

#include <string>

#include "system/failure.h"

namespace quindora {

// Closes `fd`; kWriteFailed with the error when the system reports that data did not reach
// the file. A close interrupted by a signal has still released the descriptor on Linux, so
// it is not repeated.
Result<void> close_file(int fd);

// True when `a` and `b` are open on the same file.
bool same_open_file(int a, int b);

// True when `name` is the file open at `fd`, by whatever path or link it is named.
bool names_open_file(const std::string& name, int fd);

// The source, opened for reading and closed when the pass ends however it ends.
class SourceFile {
 public:
  explicit SourceFile(const std::string& name);
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // kOpenSourceFailed with the error when the file could not be opened: the failure stays
  // with the file, read where the open failed.
  Result<void> opened() const {
    if (fd_ >= 0) return {};
    return Failure{PassOutcome::kOpenSourceFailed, open_error_};
  }
  int fd() const { return fd_; }
  // Its permission bits, for a destination that is new: a plain text made from a file only
  // its owner may read is no more open than that file.
  unsigned permission_bits() const;

 private:
  int fd_;
  int open_error_ = 0;
};

}  // namespace quindora
