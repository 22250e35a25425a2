// The destination of a pass while it is written: opened (created, or emptied if it
// exists), and either finished or removed again.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace quindora {

// A regular file that the pass cannot finish is removed again, found by its resolved path,
// and only while that path is still the file that was opened; the registry of incomplete
// output lets a signal handler do the same. While the file is open, a file size limit comes
// back from write() as an error (EFBIG) instead of the signal that would end the program
// with half a file.
class Destination {
 public:
  Destination() = default;
  ~Destination() { discard(); }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  // False, with errno set, when the file cannot be opened.
  bool open(const std::string& name);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The file is complete: closes it and forgets it. False (with errno set) when the close
  // failed; the incomplete file is then removed.
  bool finish();

  // The pass failed: closes the file and removes it when it is a regular one. Keeps errno.
  void discard();

 private:
  void remember(const std::string& name);
  void remove_incomplete();
  void forget();
  void close_descriptor();

  int fd_ = -1;
  std::string path_;  // set while an unfinished regular file is to be removed on failure
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  struct sigaction file_size_action_ {};  // SIGXFSZ's action while the file is not open
  bool file_size_ignored_ = false;
};

}  // namespace quindora
