#include "cipher/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "cipher/files.h"
#include "system/incomplete_output.h"

namespace quindora {

bool Destination::open(const std::string& name) {
  discard();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  file_size_ignored_ = sigaction(SIGXFSZ, &ignore, &file_size_action_) == 0;
  fd_ = open_file(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) {
    close_descriptor();
    return false;
  }
  remember(name);
  return true;
}

bool Destination::finish() {
  if (fd_ < 0) return true;
  const int closing = fd_;
  close_descriptor();
  if (!close_file(closing)) {
    const int error = errno;
    remove_incomplete();
    errno = error;
    return false;
  }
  forget();
  return true;
}

void Destination::discard() {
  if (fd_ < 0) return;
  const int error = errno;
  const int closing = fd_;
  close_descriptor();
  ::close(closing);
  remove_incomplete();
  errno = error;
}

// Gives up the descriptor (the caller closes it) and puts back the file size signal.
void Destination::close_descriptor() {
  fd_ = -1;
  if (!file_size_ignored_) return;
  const int error = errno;
  sigaction(SIGXFSZ, &file_size_action_, nullptr);
  file_size_ignored_ = false;
  errno = error;
}

void Destination::remember(const std::string& name) {
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name.c_str(), nullptr), &std::free);
  path_ = resolved ? std::string(resolved.get()) : name;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  incomplete_output::set(path_.c_str());
}

void Destination::remove_incomplete() {
  if (path_.empty()) return;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
    ::unlink(path_.c_str());
  forget();
}

void Destination::forget() {
  if (path_.empty()) return;
  incomplete_output::clear();
  path_.clear();
}

}  // namespace quindora
