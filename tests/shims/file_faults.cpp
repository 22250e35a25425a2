// Preloaded into the program (LD_PRELOAD) to make its file reads or writes fail part-way,
// as a failing disk or a full one would:
//   QUINDORA_READ_FAILS_AFTER=N   reads from regular files fail with EIO once N bytes came
//   QUINDORA_WRITE_FAILS_AFTER=N  writes to regular files fail with ENOSPC once N bytes went
//   QUINDORA_FOLDER_SYNC_FAILS=1  fsync() of a folder fails with EIO
//   QUINDORA_TERM_AFTER_RENAME=1  SIGTERM comes as soon as a rename has put a file in place
// Everything else goes to the system's own read() and write().
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using IoCall = ssize_t (*)(int, void*, size_t);
using SyncCall = int (*)(int);
using RenameCall = int (*)(int, const char*, int, const char*);
using WriteCall = ssize_t (*)(int, const void*, size_t);

long long limit_from(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? std::atoll(value) : -1;
}

bool is_regular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

std::atomic<long long> g_read{0};
std::atomic<long long> g_written{0};

// How many of `size` bytes may still pass under `limit`; -1 when the call is to fail.
ssize_t allowed(std::atomic<long long>& done, long long limit, size_t size) {
  const long long left = limit - done.load();
  if (left <= 0) return -1;
  return static_cast<ssize_t>(static_cast<long long>(size) < left ? size : left);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t size) {
  static const IoCall real = reinterpret_cast<IoCall>(dlsym(RTLD_NEXT, "read"));
  static const long long limit = limit_from("QUINDORA_READ_FAILS_AFTER");
  if (limit < 0 || !is_regular(fd)) return real(fd, buf, size);
  const ssize_t may = allowed(g_read, limit, size);
  if (may < 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = real(fd, buf, static_cast<size_t>(may));
  if (n > 0) g_read += n;
  return n;
}

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
  static const WriteCall real = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
  static const long long limit = limit_from("QUINDORA_WRITE_FAILS_AFTER");
  if (limit < 0 || !is_regular(fd)) return real(fd, buf, size);
  const ssize_t may = allowed(g_written, limit, size);
  if (may < 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t n = real(fd, buf, static_cast<size_t>(may));
  if (n > 0) g_written += n;
  return n;
}

extern "C" int fsync(int fd) {
  static const SyncCall real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, "fsync"));
  static const bool folder_fails = limit_from("QUINDORA_FOLDER_SYNC_FAILS") > 0;
  if (folder_fails && is_folder(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static const RenameCall real = reinterpret_cast<RenameCall>(dlsym(RTLD_NEXT, "renameat"));
  static const bool then_term = limit_from("QUINDORA_TERM_AFTER_RENAME") > 0;
  const int result = real(from_folder, from, to_folder, to);
  if (result == 0 && then_term) raise(SIGTERM);
  return result;
}
