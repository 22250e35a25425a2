// The destination of a pass while it is written, and what becomes of it when the pass ends.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace quindora {

// A regular file is not written where it stands: the pass writes a new file beside it (in
// the folder of the file it replaces, a symbolic link followed first), which finish()
// flushes to the disk and renames over the old one. Until then the old file is untouched,
// or absent if there was none; a pass that fails, or a signal, removes only the new file
// (the registry of incomplete output names it for the signal handlers). Two passes at once
// each write a file of their own, and the last rename wins.
//
// Some destinations are written where they stand, as they must be:
// - a regular file with more than one hard link (a new file would split the links), or
//   in a folder where no file may be created while the file itself may be written: it is
//   emptied at open, and a failed pass leaves it incomplete (left_incomplete());
// - the file or pipe that is the process's own standard output (/dev/stdout, or any name
//   of it): written through that descriptor, at its offset, never emptied, so that
//   `>>` appends;
// - anything else that is no regular file (a FIFO, a device): opened and written directly.
//
// A new file gets the permission bits asked for at open, masked by the umask; a replaced
// one keeps its own mode and, where the process may change them, its owner and group.
// While the file is open, a file size limit comes back from write() as an error (EFBIG)
// instead of the signal that would end the program with half a file.
class Destination {
 public:
  Destination() = default;
  ~Destination() { discard(); }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  // False, with errno set, when the file cannot be opened. `new_file_mode` is for a file
  // that does not exist yet.
  bool open(const std::string& name, mode_t new_file_mode = 0666);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The data is complete: flushes and closes the file and puts it in place. False (with
  // errno set) when that failed; the destination is then given up as by discard().
  bool finish();

  // The pass failed: closes the file and removes the new one. Keeps errno.
  void discard();

  // After discard(), or a finish() that failed: the destination was written where it
  // stands, a regular file, and keeps the incomplete data of the pass.
  bool left_incomplete() const { return left_incomplete_; }

 private:
  enum class Way { kNone, kReplacement, kInPlace, kStandardOutput, kDirect };

  bool open_by_kind(const std::string& name, mode_t new_file_mode);
  bool open_existing(const std::string& target);
  bool create_beside(const std::string& target, mode_t create_mode);
  bool open_standard_output();
  bool open_directly(const std::string& name);
  bool put_in_place();
  void give_up();
  void close_descriptor();
  void reset();

  int fd_ = -1;
  Way way_ = Way::kNone;
  bool regular_ = false;   // the destination is a regular file
  std::string target_;     // the file the new one is renamed over
  std::string temporary_;  // the new file while it is written
  bool left_incomplete_ = false;
  struct sigaction file_size_action_ {};  // SIGXFSZ's action while the file is not open
  bool file_size_ignored_ = false;
};

}  // namespace quindora
