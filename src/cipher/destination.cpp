#include "cipher/destination.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cipher/files.h"
#include "system/incomplete_output.h"

namespace quindora {

namespace {

// The new file's name keeps the start of the old one, so that a file left by a crash says
// whose it was, and stays within the system's limit for one name.
constexpr size_t kKeptNameLength = 200;
constexpr int kNameAttempts = 100;
constexpr int kLinkLimit = 40;  // as the system's own limit on links followed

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

// The file a name stands for: symbolic links followed, a dangling one too, so that the new
// file goes beside the file it replaces, or will be.
std::string resolved_target(const std::string& name) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(name.c_str(), nullptr), &std::free);
  if (real) return real.get();
  std::string path = name;
  for (int hops = 0; hops < kLinkLimit; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) return path;
    const std::string to(link, static_cast<size_t>(n));
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  return path;
}

// Flushes the folder, so that a rename in it survives a crash of the system.
void sync_folder(const std::string& folder) {
  const int fd = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

bool is_regular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool Destination::open(const std::string& name, mode_t new_file_mode) {
  discard();
  left_incomplete_ = false;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  file_size_ignored_ = sigaction(SIGXFSZ, &ignore, &file_size_action_) == 0;
  if (!open_by_kind(name, new_file_mode)) {
    close_descriptor();
    reset();
    return false;
  }
  return true;
}

bool Destination::open_by_kind(const std::string& name, mode_t new_file_mode) {
  if (names_open_file(name, STDOUT_FILENO)) return open_standard_output();
  struct stat st {};
  const bool found = name.find('\0') == std::string::npos && stat(name.c_str(), &st) == 0;
  // What is no regular file, and a name the system cannot look up (too long, a file for a
  // folder), goes to the system as it is, which opens it or says why not.
  if (found ? !S_ISREG(st.st_mode) : errno != ENOENT) return open_directly(name);
  const std::string target = resolved_target(name);
  if (found) return open_existing(target);
  return create_beside(target, new_file_mode & 0777);
}

// An existing regular file: opened for writing first, which asks the system whether it
// may be written at all (its permission bits, a read-only file system, a running program),
// then replaced or, where it must be, written where it stands.
bool Destination::open_existing(const std::string& target) {
  const int existing = open_file(target, O_WRONLY);
  if (existing < 0) return false;
  struct stat st {};
  if (fstat(existing, &st) != 0 || !S_ISREG(st.st_mode)) {
    // It changed kind since it was looked at: written directly, as anything not regular.
    fd_ = existing;
    way_ = Way::kDirect;
    return true;
  }
  regular_ = true;
  if (st.st_nlink == 1) {
    if (create_beside(target, 0600)) {
      // The owner first: changing it clears the set-user-ID bits that the mode then sets.
      if (fchown(fd_, st.st_uid, st.st_gid) != 0)
        (void)!fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
      fchmod(fd_, st.st_mode & 07777);
      ::close(existing);
      return true;
    }
    if (errno != EACCES && errno != EPERM) {
      const int error = errno;
      ::close(existing);
      errno = error;
      return false;
    }
  }
  if (ftruncate(existing, 0) != 0) {
    const int error = errno;
    ::close(existing);
    errno = error;
    return false;
  }
  fd_ = existing;
  way_ = Way::kInPlace;
  return true;
}

// A new file in the folder of `target`, under a name of its own, created with O_EXCL.
bool Destination::create_beside(const std::string& target, mode_t create_mode) {
  const std::string stem =
      folder_of(target) + "/." + base_of(target).substr(0, kKeptNameLength) + ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = stem + unpredictable_suffix();
    const int created = open_file(name, O_WRONLY | O_CREAT | O_EXCL, create_mode);
    if (created >= 0) {
      fd_ = created;
      way_ = Way::kReplacement;
      regular_ = true;
      target_ = target;
      temporary_ = std::move(name);
      incomplete_output::set(temporary_.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool Destination::open_standard_output() {
  fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd_ < 0) return false;
  way_ = Way::kStandardOutput;
  regular_ = is_regular(fd_);
  return true;
}

bool Destination::open_directly(const std::string& name) {
  fd_ = open_file(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) return false;
  way_ = Way::kDirect;
  regular_ = is_regular(fd_);
  return true;
}

bool Destination::finish() {
  if (way_ == Way::kNone) return true;
  if (way_ == Way::kReplacement) return put_in_place();
  const int closing = fd_;
  close_descriptor();
  if (!close_file(closing)) {
    give_up();
    return false;
  }
  reset();
  return true;
}

// The new file's data reaches the disk before its name replaces the old file's, so that
// after a crash the name holds the old file or the whole new one.
bool Destination::put_in_place() {
  const int closing = fd_;
  const bool synced = fsync(closing) == 0 || errno == EINVAL;  // EINVAL: nothing to flush
  const int error = errno;
  close_descriptor();
  if (!close_file(closing) || !synced || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    if (!synced) errno = error;
    give_up();
    return false;
  }
  incomplete_output::clear();
  sync_folder(folder_of(target_));
  reset();
  return true;
}

void Destination::discard() {
  if (way_ == Way::kNone) return;
  const int error = errno;
  if (fd_ >= 0) {
    const int closing = fd_;
    close_descriptor();
    ::close(closing);
  }
  give_up();
  errno = error;
}

// The descriptor is closed: removes the new file, or marks what was written in place.
void Destination::give_up() {
  const int error = errno;
  if (way_ == Way::kReplacement) {
    ::unlink(temporary_.c_str());
    incomplete_output::clear();
  } else if (regular_) {
    left_incomplete_ = true;
  }
  reset();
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

void Destination::reset() {
  way_ = Way::kNone;
  regular_ = false;
  target_.clear();
  temporary_.clear();
}

}  // namespace quindora
