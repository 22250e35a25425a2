#include "system/destination.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>

#include "system/files.h"
#include "system/incomplete_output.h"
#include "system/windows/errors.h"
#include "system/windows/open_file.h"
#include "system/windows/wide_text.h"

namespace quindora {

namespace {

// The new file's name keeps the start of the old one, so that a file left by a crash says
// whose it was, and stays within the system's limit for one name.
constexpr size_t kKeptNameLength = 200;
constexpr int kNameAttempts = 100;

// Twelve letters and digits no other process can guess, for a name that is created with
// CREATE_NEW: a name planted in advance makes the create fail, never write elsewhere.
std::wstring unpredictable_suffix() {
  static constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[12] = {};
  BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  std::wstring suffix;
  for (const uint8_t b : bytes) suffix += kAlphabet[b % (std::size(kAlphabet) - 1)];
  return suffix;
}

// The whole path of `name` (or, for a file that exists, of the file itself, links and
// junctions followed), split into its folder with its last separator, and its own name.
bool split_target(const std::wstring& name, HANDLE existing, std::wstring& folder,
                  std::wstring& base) {
  std::wstring path(32768, L'\0');
  DWORD n = existing != INVALID_HANDLE_VALUE
                ? GetFinalPathNameByHandleW(existing, path.data(), static_cast<DWORD>(path.size()),
                                            FILE_NAME_NORMALIZED)
                : 0;
  if (n == 0 || n >= path.size())
    n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
  if (n == 0 || n >= path.size()) return windows::failed();
  path.resize(n);
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    errno = EINVAL;
    return false;
  }
  folder = path.substr(0, separator + 1);
  base = path.substr(separator + 1);
  return true;
}

void close_keeping_errno(HANDLE handle) {
  const int error = errno;
  CloseHandle(handle);
  errno = error;
}

}  // namespace

struct Destination::State {
  enum class Way { kNone, kReplacement, kInPlace, kStandardOutput, kDirect };

  bool open_by_kind(const std::string& name);
  bool open_existing(const std::wstring& wide, HANDLE existing);
  bool create_beside();
  void remove_new_file();
  Finish put_in_place();
  void give_up();
  void reset();

  int fd = -1;
  Way way = Way::kNone;
  bool regular = false;
  bool replaces = false;   // an old file is there, and the new one takes its place
  std::wstring target;     // the whole path of the file the new one replaces
  std::wstring temporary;  // the new file's whole path while it is written
  bool left_incomplete = false;
};

Destination::Destination() : state_(std::make_unique<State>()) {}

Destination::~Destination() {
  discard();
}

int Destination::fd() const {
  return state_->fd;
}

bool Destination::is_terminal() const {
  DWORD mode = 0;
  return state_->fd >= 0 && GetConsoleMode(windows::handle_of(state_->fd), &mode);
}

bool Destination::writable_at_offset() const {
  return state_->way == State::Way::kReplacement || state_->way == State::Way::kInPlace;
}

bool Destination::left_incomplete() const {
  return state_->left_incomplete;
}

// Windows keeps who may use a file in its access list, which a new file inherits from its
// folder and a replaced file keeps: there are no permission bits to give.
bool Destination::open(const std::string& name, unsigned) {
  discard();
  State& s = *state_;
  s.left_incomplete = false;
  incomplete_output::set_written(false);
  if (!s.open_by_kind(name)) {
    s.reset();
    return false;
  }
  return true;
}

bool Destination::State::open_by_kind(const std::string& name) {
  if (names_open_file(name, 1)) {
    fd = _dup(1);
    if (fd < 0) return false;
    way = Way::kStandardOutput;
    regular = GetFileType(windows::handle_of(fd)) == FILE_TYPE_DISK;
    return true;
  }
  if (name.empty() || name.find('\0') != std::string::npos) {
    errno = name.empty() ? ENOENT : EINVAL;
    return false;
  }
  const std::wstring wide = windows::widened(name);
  // Opened for writing first, which asks Windows whether it may be written at all: a
  // read-only file, a folder, a file another program holds without sharing it.
  const HANDLE existing = windows::open_handle(wide, GENERIC_WRITE, OPEN_EXISTING);
  if (existing != INVALID_HANDLE_VALUE) return open_existing(wide, existing);
  if (errno != ENOENT) return false;
  std::wstring folder, base;
  if (!split_target(wide, INVALID_HANDLE_VALUE, folder, base)) return false;
  target = folder + base;
  return create_beside();
}

bool Destination::State::open_existing(const std::wstring& wide, HANDLE existing) {
  windows::FileIdentity identity;
  if (GetFileType(existing) != FILE_TYPE_DISK || !windows::identity_of(existing, identity)) {
    // A device (NUL, CON, a serial port) or a pipe: written directly.
    fd = windows::descriptor_of(existing, _O_WRONLY | _O_BINARY);
    way = Way::kDirect;
    return fd >= 0;
  }
  regular = true;
  std::wstring folder, base;
  if (identity.links == 1 && split_target(wide, existing, folder, base)) {
    target = folder + base;
    replaces = true;
    if (create_beside()) {
      CloseHandle(existing);
      return true;
    }
    if (errno != EACCES) {
      close_keeping_errno(existing);
      return false;
    }
  }
  // A file with more links than one, or in a folder where nothing may be created, is
  // written where it stands.
  replaces = false;
  if (!SetEndOfFile(existing)) {
    windows::failed();
    close_keeping_errno(existing);
    return false;
  }
  fd = windows::descriptor_of(existing, _O_WRONLY | _O_BINARY);
  way = Way::kInPlace;
  return fd >= 0;
}

// A new file beside the target under a name of its own, created only if no file has that
// name, and registered for removal at once.
bool Destination::State::create_beside() {
  const size_t separator = target.find_last_of(L"\\/");
  const std::wstring folder = target.substr(0, separator + 1);
  const std::wstring stem = L"." + target.substr(separator + 1).substr(0, kKeptNameLength) + L".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring name = folder + stem + unpredictable_suffix();
    const HANDLE created = windows::open_handle(name, GENERIC_WRITE, CREATE_NEW);
    if (created != INVALID_HANDLE_VALUE) {
      incomplete_output::set(-1, windows::narrowed(name).c_str());
      fd = windows::descriptor_of(created, _O_WRONLY | _O_BINARY);
      if (fd < 0) {
        DeleteFileW(name.c_str());
        incomplete_output::clear();
        return false;
      }
      way = Way::kReplacement;
      regular = true;
      temporary = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

Destination::Finish Destination::finish() {
  State& s = *state_;
  if (s.way == State::Way::kNone) return Finish::kDone;
  if (s.way == State::Way::kReplacement) return s.put_in_place();
  const int closing = s.fd;
  s.fd = -1;
  if (!close_file(closing)) {
    s.give_up();
    return Finish::kFailed;
  }
  incomplete_output::set_written(true);
  s.reset();
  return Finish::kDone;
}

// The new file's data reaches the disk before its name replaces the old file's, so that
// after a crash the name holds the old file or the whole new one. ReplaceFileW gives the
// new file the old one's attributes, access list and creation time; a target that
// appeared meanwhile, or was never there, is moved over with the move written through.
Destination::Finish Destination::State::put_in_place() {
  const int closing = fd;
  fd = -1;
  const bool flushed = FlushFileBuffers(windows::handle_of(closing)) || windows::failed();
  const int flush_error = errno;
  const bool closed = close_file(closing);
  bool placed = false;
  if (flushed && closed) {
    placed = replaces && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!placed && (!replaces || GetLastError() == ERROR_FILE_NOT_FOUND))
      placed = MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!placed) windows::failed();
  } else if (!flushed) {
    errno = flush_error;
  }
  if (!placed) {
    give_up();
    return Finish::kFailed;
  }
  incomplete_output::clear();
  incomplete_output::set_written(true);
  temporary.clear();
  reset();
  return Finish::kDone;
}

void Destination::discard() {
  State& s = *state_;
  if (s.way == State::Way::kNone) {
    s.reset();
    return;
  }
  const int error = errno;
  if (s.fd >= 0) {
    _close(s.fd);
    s.fd = -1;
  }
  s.give_up();
  errno = error;
}

// The descriptor is closed: removes the new file, or marks what was written in place.
void Destination::State::give_up() {
  const int error = errno;
  if (way == Way::kReplacement) {
    DeleteFileW(temporary.c_str());
    incomplete_output::clear();
  } else if (regular) {
    left_incomplete = true;
  }
  reset();
  errno = error;
}

void Destination::State::reset() {
  const int error = errno;
  if (!temporary.empty()) incomplete_output::clear();
  way = Way::kNone;
  regular = false;
  replaces = false;
  target.clear();
  temporary.clear();
  errno = error;
}

}  // namespace quindora
