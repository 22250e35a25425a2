// The destination of a pass while it is written, and what becomes of it when the pass ends.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quindora {

// A regular file is not written where it stands: the pass writes a new file beside it (in
// the folder of the file it replaces, which the system finds by following the links), which
// finish() flushes to the disk and renames over the old one. Until then the old file is
// untouched, or absent if there was none; a pass that fails, or a signal, removes only the new file
// (the registry of incomplete output names it for the signal handlers). Two passes at once
// each write a file of their own, and the last rename wins.
//
// The folder is opened once and every later step works through it, so a folder on the way
// that is swapped for a link while the pass runs changes which folder the whole pass
// uses, never mixes two. Links are followed by the system only, never read and followed
// here, so that its protections hold (fs.protected_symlinks: no link another user planted
// in a sticky folder is followed); a name missing when looked at is created in its folder,
// never through a link that appeared since. The old file's owner, mode, ACL and extended attributes
// are read from the file the pass will replace and given to the new file before the rename.
//
// Some destinations are written where they stand, as they must be:
// - a regular file with more than one hard link (a new file would split the links), one
//   that is a mount point of its own (a bind-mounted file cannot be renamed over), one
//   whose owner or attributes the new file could not be given, or one in a folder where
//   no file may be created while the file itself may be written; a failed pass leaves it
//   incomplete (left_incomplete());
// - the file or pipe that is the process's own standard output (/dev/stdout, or any name
//   of it): written through that descriptor, at its offset, never emptied, so that
//   `>>` appends;
// - anything else that is no regular file (a FIFO, a device): opened and written directly.
//
// A new file gets the permission bits asked for at open, masked by the umask. While the
// file is open, a file size limit comes back from a write as an error (EFBIG) instead of
// the signal that would end the program with half a file.
class Destination {
 public:
  Destination();
  ~Destination();
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  // False, with errno set, when the file cannot be opened. `new_file_mode` (permission
  // bits) is for a file that does not exist yet.
  bool open(const std::string& name, unsigned new_file_mode = 0666);
  // The descriptor the data goes to.
  int fd() const;
  // The destination is a terminal.
  bool is_terminal() const;
  // The destination is a regular file the pass writes from its start (a new file, or one
  // written where it stands), so that it may be written at any offset; not standard output,
  // whose offset and appending belong to the shell.
  bool writable_at_offset() const;

  enum class Finish {
    kDone,
    kFailed,      // errno set; the destination was given up as by discard()
    kNotDurable,  // the file is in place, but its folder could not be flushed (errno set):
                  // a crash of the system may still lose it
  };
  // The data is complete: flushes and closes the file and puts it in place.
  Finish finish();

  // The pass failed: closes the file and removes the new one. Keeps errno.
  void discard();

  // After discard(), or a finish() that failed: the destination was written where it
  // stands, a regular file, and keeps the incomplete data of the pass.
  bool left_incomplete() const;

  struct State;  // the system's side

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quindora
