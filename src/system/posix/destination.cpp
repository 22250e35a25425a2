#include "system/destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/incomplete_output.h"
#include "system/posix/open_file.h"
#include "system/posix/signals.h"

namespace quindora {

namespace {

// The new file's name keeps the start of the old one, so that a file left by a crash says
// whose it was, and stays within the system's limit for one name.
constexpr size_t kKeptNameLength = 200;
constexpr int kNameAttempts = 100;

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Twelve letters and digits no other process can guess, for a name that is created with
// O_EXCL: a name planted in advance makes the create fail, never write elsewhere.
std::string unpredictable_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[12] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
    for (uint8_t& b : bytes) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<uint8_t>(mix >> 56);
    }
  }
  std::string suffix;
  for (const uint8_t b : bytes) suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
  return suffix;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A step of the opening that failed, with the system's error: read right after the call.
Failure open_failed() {
  return {PassOutcome::kOpenDestinationFailed, errno};
}

// `name` in `folder`, opened for writing. Without blocking first, so that a FIFO nobody
// reads yet is known by ENXIO; then it waits for its reader, as a FIFO's writer does.
Result<int> open_for_writing(int folder, const std::string& name, int flags) {
  int fd = open_file_at(folder, name, O_WRONLY | O_NONBLOCK | flags);
  if (fd < 0 && errno == ENXIO)
    fd = open_file_at(folder, name, O_WRONLY | flags);
  else if (fd >= 0)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fd < 0) return open_failed();
  return fd;
}

// A folder to work in: opened for reading, which fsync() needs, or, where it may be written
// but not read, only as a place (folder_flushable false).
Result<int> open_folder(const std::string& path, bool& folder_flushable) {
  int folder = open_file(path, O_RDONLY | O_DIRECTORY);
  folder_flushable = folder >= 0;
  if (folder < 0 && errno == EACCES) folder = open_file(path, O_PATH | O_DIRECTORY);
  if (folder < 0) return open_failed();
  return folder;
}

// The folder that holds the open file `fd` (whose status is `st`), and its name there, as
// the system records where it opened the file. The record is taken only when that folder,
// opened anew, holds this very file under that name and no link: a folder on the way that
// changed since gives no folder at all. -1 when there is none.
int folder_holding(int fd, const struct stat& st, std::string& base, bool& folder_flushable) {
  char record[40];
  std::snprintf(record, sizeof record, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = readlink(record, path, sizeof path);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof path) || path[0] != '/') return -1;
  const std::string where(path, static_cast<size_t>(n));
  const Result<int> folder = open_folder(folder_of(where), folder_flushable);
  if (!folder) return -1;
  struct stat named {};
  if (fstatat(*folder, base_of(where).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_file(named, st)) {
    base = base_of(where);
    return *folder;
  }
  ::close(*folder);
  return -1;
}

// A file that is the root of a mount of its own (a bind-mounted file) cannot be renamed
// over: the rename would fail with EBUSY after the whole pass.
bool is_mount_point(int file, int folder, const struct stat& file_stat) {
  struct stat folder_stat {};
  if (fstat(folder, &folder_stat) == 0 && folder_stat.st_dev != file_stat.st_dev) return true;
  struct statx file_x {
  }, folder_x{};
  if (statx(file, "", AT_EMPTY_PATH, STATX_MNT_ID, &file_x) != 0) return false;
  if ((file_x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (file_x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder_x) == 0 &&
         (file_x.stx_mask & folder_x.stx_mask & STATX_MNT_ID) != 0 &&
         file_x.stx_mnt_id != folder_x.stx_mnt_id;
}

// The names of a file's extended attributes; false when they cannot be listed. A file
// system without them has none.
bool attribute_names(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<size_t>(size));
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;
  }
  for (size_t at = 0; at < list.size();) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return true;
}

bool attribute_value(int fd, const std::string& name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Gives `to` exactly the extended attributes of `from`, its ACL among them
// (system.posix_acl_access): what the new file inherited from its folder goes when the old
// one had no such attribute. False when one could not be read or set.
bool copy_attributes(int from, int to) {
  std::vector<std::string> wanted, present;
  if (!attribute_names(from, wanted) || !attribute_names(to, present)) return false;
  std::vector<char> value, there;
  for (const std::string& name : wanted) {
    if (!attribute_value(from, name, value)) return false;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 &&
        !(attribute_value(to, name, there) && there == value))
      return false;
  }
  for (const std::string& name : present)
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        fremovexattr(to, name.c_str()) != 0)
      return false;
  return true;
}

// Gives the new file the old one's owner, group, mode and attributes. The owner first:
// changing it clears the set-user-ID bits that the mode then sets; the attributes last,
// since the ACL's mask and the group bits of the mode are one.
bool copy_identity(int from, const struct stat& old, int to) {
  return fchown(to, old.st_uid, old.st_gid) == 0 && fchmod(to, old.st_mode & 07777) == 0 &&
         copy_attributes(from, to);
}

// Holds back the signals that end the program, so that no handler runs between two steps
// that belong together.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for_each_ending_signal([&held](int sig) { sigaddset(&held, sig); });
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

bool is_regular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

struct Destination::State {
  enum class Way { kNone, kReplacement, kInPlace, kStandardOutput, kDirect };

  Result<void> open_by_kind(const std::string& name, mode_t new_file_mode);
  Result<void> open_in_folder(mode_t new_file_mode);
  Result<void> open_through_link(mode_t new_file_mode);
  Result<void> open_existing(int existing);
  Result<void> write_in_place(int existing);
  void remove_created_target();
  Result<void> create_beside(mode_t create_mode);
  Result<void> rename_into_place();
  void remove_new_file();
  Result<void> open_standard_output();
  Result<void> open_directly(const std::string& name);
  Result<void> put_in_place();
  void give_up();
  void close_descriptor();
  void reset();

  int fd = -1;
  Way way = Way::kNone;
  bool regular = false;           // the destination is a regular file
  int folder = -1;                // the folder of the file the new one is renamed over
  bool folder_flushable = false;  // opened for reading, which fsync() needs
  std::string base;               // that file's name in it
  std::string temporary;          // the new file's name in it while it is written
  bool left_incomplete = false;
  // The file the new one replaces was created for this pass, through a link that led
  // nowhere: a pass that fails takes it away again. Its device and inode.
  bool created_target = false;
  struct stat created {};
  struct sigaction file_size_action {};  // SIGXFSZ's action while the file is not open
  bool file_size_ignored = false;
};

Destination::Destination() : state_(std::make_unique<State>()) {}

Destination::~Destination() {
  discard();
}

int Destination::fd() const {
  return state_->fd;
}

bool Destination::is_terminal() const {
  return state_->fd >= 0 && isatty(state_->fd);
}

bool Destination::writable_at_offset() const {
  return state_->way == State::Way::kReplacement || state_->way == State::Way::kInPlace;
}

bool Destination::left_incomplete() const {
  return state_->left_incomplete;
}

Result<void> Destination::open(const std::string& name, unsigned new_file_mode) {
  discard();
  State& s = *state_;
  s.left_incomplete = false;
  incomplete_output::set_written(false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  s.file_size_ignored = sigaction(SIGXFSZ, &ignore, &s.file_size_action) == 0;
  const Result<void> opened = s.open_by_kind(name, static_cast<mode_t>(new_file_mode));
  if (!opened) {
    s.remove_created_target();
    s.close_descriptor();
    s.reset();
  }
  return opened;
}

// The name's folder is opened once, the system following every link on the way, and the
// file is looked up in it without following a link: a name that is not there is created
// there, never through a link that appeared since.
Result<void> Destination::State::open_by_kind(const std::string& name, mode_t new_file_mode) {
  if (names_open_file(name, STDOUT_FILENO)) return open_standard_output();
  base = base_of(name);
  // A name that ends in a folder names no file: the system says why not.
  if (base.empty() || base == "." || base == "..") return open_directly(name);
  const Result<int> opened = open_folder(folder_of(name), folder_flushable);
  if (!opened) return opened.error();
  folder = *opened;
  return open_in_folder(new_file_mode & 0777);
}

// The file in the opened folder: opened for writing first, which asks the system whether it
// may be written at all (its permission bits, a read-only file system, a running program);
// then replaced or, where it must be, written where it stands. None there: a new one.
Result<void> Destination::State::open_in_folder(mode_t new_file_mode) {
  const Result<int> existing = open_for_writing(folder, base, O_NOFOLLOW);
  if (existing) return open_existing(*existing);
  if (existing.error().error == ENOENT) return create_beside(new_file_mode);
  if (existing.error().error == ELOOP) return open_through_link(new_file_mode);
  return existing.error();
}

// The name is a symbolic link. The system follows it, and every link after it, by its own
// rules: in a sticky folder that everyone may write in, it follows no link of another user
// (fs.protected_symlinks), and a link another user plants there and takes away again meets
// either that refusal or the missing name. A link that leads nowhere has the file it names
// created by the system. The file is then replaced in the folder the system found it in,
// never in the link's.
Result<void> Destination::State::open_through_link(mode_t new_file_mode) {
  bool made = false;
  Result<int> opened = open_for_writing(folder, base, 0);
  if (!opened && opened.error().error == ENOENT) {
    const int new_target =
        open_file_at(folder, base, O_WRONLY | O_CREAT | O_NONBLOCK, new_file_mode);
    if (new_target < 0) return open_failed();
    fcntl(new_target, F_SETFL, fcntl(new_target, F_GETFL) & ~O_NONBLOCK);
    made = true;
    opened = new_target;
  }
  if (!opened) return opened.error();
  const int target = *opened;
  struct stat st {};
  if (fstat(target, &st) != 0 || !S_ISREG(st.st_mode)) return open_existing(target);
  bool flushable = false;
  std::string found_base;
  const int found = folder_holding(target, st, found_base, flushable);
  // Where the system cannot say which folder holds the file, it is written where it stands.
  if (found < 0) return write_in_place(target);
  ::close(folder);
  folder = found;
  folder_flushable = flushable;
  base = std::move(found_base);
  created_target = made;
  created = st;
  return open_existing(target);
}

// A file opened for writing: what is no regular file is written directly; a regular one is
// replaced by a new file beside it, or written where it stands where it must be.
Result<void> Destination::State::open_existing(int existing) {
  struct stat st {};
  if (fstat(existing, &st) != 0 || !S_ISREG(st.st_mode)) {
    fd = existing;
    way = Way::kDirect;
    return {};
  }
  if (st.st_nlink == 1 && !is_mount_point(existing, folder, st)) {
    const Result<void> beside = create_beside(0600);
    if (beside) {
      if (copy_identity(existing, st, fd)) {
        ::close(existing);
        return {};
      }
      // What the new file cannot be given stays with the old one, written in place.
      remove_new_file();
    } else if (beside.error().error != EACCES && beside.error().error != EPERM) {
      ::close(existing);
      return beside;
    }
  }
  return write_in_place(existing);
}

Result<void> Destination::State::write_in_place(int existing) {
  if (ftruncate(existing, 0) != 0) {
    const Failure failure = open_failed();
    ::close(existing);
    return failure;
  }
  fd = existing;
  way = Way::kInPlace;
  regular = true;
  return {};
}

// Takes away the file created through a link for a pass that did not succeed: only while
// it is still that file, and empty.
void Destination::State::remove_created_target() {
  if (!created_target) return;
  created_target = false;
  struct stat now {};
  if (fstatat(folder, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, created) &&
      now.st_size == 0)
    unlinkat(folder, base.c_str(), 0);
}

// A new file in the folder under a name of its own, created with O_EXCL. It is registered
// for removal with the ending signals held, so that no signal finds it unregistered.
Result<void> Destination::State::create_beside(mode_t create_mode) {
  std::string stem = ".";
  stem.append(base, 0, kKeptNameLength).push_back('.');
  Failure failure{PassOutcome::kOpenDestinationFailed, EEXIST};  // every name tried was taken
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = stem + unpredictable_suffix();
    int new_fd;
    {
      const EndingSignalsHeld held;
      new_fd = open_file_at(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, create_mode);
      if (new_fd >= 0)
        incomplete_output::set(folder, name.c_str());
      else
        failure = open_failed();
    }
    if (new_fd >= 0) {
      fd = new_fd;
      way = Way::kReplacement;
      regular = true;
      temporary = std::move(name);
      return {};
    }
    if (failure.error != EEXIST) return failure;
  }
  return failure;
}

// The new file takes the old one's name. The ending signals wait meanwhile, so that one
// that comes finds either the new file still to be removed or the destination written.
Result<void> Destination::State::rename_into_place() {
  const EndingSignalsHeld held;
  if (renameat(folder, temporary.c_str(), folder, base.c_str()) != 0)
    return Failure{PassOutcome::kWriteFailed, errno};
  incomplete_output::clear();
  incomplete_output::set_written(true);
  return {};
}

// Closes and removes the new file; the destination is no longer open.
void Destination::State::remove_new_file() {
  ::close(fd);
  fd = -1;
  unlinkat(folder, temporary.c_str(), 0);
  incomplete_output::clear();
  temporary.clear();
  way = Way::kNone;
}

Result<void> Destination::State::open_standard_output() {
  fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return open_failed();
  way = Way::kStandardOutput;
  regular = is_regular(fd);
  return {};
}

Result<void> Destination::State::open_directly(const std::string& name) {
  fd = open_file(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return open_failed();
  way = Way::kDirect;
  regular = is_regular(fd);
  return {};
}

Result<void> Destination::finish() {
  State& s = *state_;
  if (s.way == State::Way::kNone) return {};
  if (s.way == State::Way::kReplacement) return s.put_in_place();
  const int closing = s.fd;
  s.close_descriptor();
  if (const Result<void> closed = close_file(closing); !closed) {
    s.give_up();
    return closed;
  }
  incomplete_output::set_written(true);
  s.reset();
  return {};
}

// The new file's data reaches the disk before its name replaces the old file's, so that
// after a crash the name holds the old file or the whole new one; the folder is flushed
// after the rename, so that the rename itself survives one.
Result<void> Destination::State::put_in_place() {
  const int closing = fd;
  int error = 0;                                              // the first step's that failed
  if (fsync(closing) != 0 && errno != EINVAL) error = errno;  // EINVAL: nothing to flush
  close_descriptor();
  if (const Result<void> closed = close_file(closing); !closed && error == 0)
    error = closed.error().error;
  if (const Result<void> renamed = error == 0 ? rename_into_place() : Result<void>(); !renamed)
    error = renamed.error().error;
  if (error != 0) {
    give_up();
    return Failure{PassOutcome::kWriteFailed, error};
  }
  temporary.clear();
  if (folder_flushable && fsync(folder) != 0 && errno != EINVAL) error = errno;
  reset();
  if (error != 0) return Failure{PassOutcome::kNotDurable, error};
  return {};
}

void Destination::discard() {
  State& s = *state_;
  if (s.way == State::Way::kNone) {
    s.reset();
    return;
  }
  if (s.fd >= 0) {
    const int closing = s.fd;
    s.close_descriptor();
    ::close(closing);
  }
  s.give_up();
}

// The descriptor is closed: removes the new file, or marks what was written in place.
void Destination::State::give_up() {
  if (way == Way::kReplacement) {
    unlinkat(folder, temporary.c_str(), 0);
    incomplete_output::clear();
    remove_created_target();
  } else if (regular) {
    left_incomplete = true;
  }
  reset();
}

// Gives up the descriptor (the caller closes it) and puts back the file size signal.
void Destination::State::close_descriptor() {
  fd = -1;
  if (!file_size_ignored) return;
  sigaction(SIGXFSZ, &file_size_action, nullptr);
  file_size_ignored = false;
}

void Destination::State::reset() {
  if (!temporary.empty()) incomplete_output::clear();
  if (folder >= 0) ::close(folder);
  folder = -1;
  way = Way::kNone;
  regular = false;
  created_target = false;
  base.clear();
  temporary.clear();
}

}  // namespace quindora
