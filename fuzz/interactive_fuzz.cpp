// Drives the whole interactive road with random key bytes: the start screen, the fields,
// the prompt, passes over files in a scratch folder, and the closing effects, on the
// headless console with an instant clock. Whatever the keys, it must not crash, must not
// read or write outside its buffers (the sanitizers watch that), must leave the sequence
// buffer terminated, and must open or remove no path outside the scratch folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "control/interactive.h"
#include "control/request.h"
#include "terminal/key_decoder.h"

namespace {

std::string g_root;       // the scratch folder; the road works two levels below it
bool g_guarding = false;  // paths are checked only while the road runs, not the fuzzer's own

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

// The absolute form of `path` with "." and ".." resolved by name; the scratch folder has
// no symbolic links, so that is where the system would go.
std::string resolve(const char* path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    check(getcwd(cwd, sizeof cwd) != nullptr, "working folder readable");
    full = std::string(cwd) + "/" + full;
  }
  std::string out;
  size_t at = 0;
  while (at <= full.size()) {
    size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(at, end - at);
    if (part == "..") {
      const size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (!part.empty() && part != ".") {
      out += "/" + part;
    }
    at = end + 1;
  }
  return out.empty() ? "/" : out;
}

void check_inside(const char* path) {
  const std::string where = resolve(path);
  const bool inside = where == g_root || where.rfind(g_root + "/", 0) == 0;
  if (!inside) std::fprintf(stderr, "path outside the scratch folder: %s\n", where.c_str());
  check(inside, "every path stays in the scratch folder");
}

void empty_folder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      empty_folder(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(d);
}

void write_small_file(const char* name, const char* text) {
  const int fd = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd < 0) return;
  if (write(fd, text, std::strlen(text)) < 0) std::perror("write");
  close(fd);
}

}  // namespace

// The program opens and removes files only through these; they check the path first.
extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (g_guarding) check_inside(path);
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

extern "C" int unlink(const char* path) {
  if (g_guarding) check_inside(path);
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char pattern[] = "/tmp/quindora-fuzz-XXXXXX";
  check(mkdtemp(pattern) != nullptr, "scratch folder made");
  g_root = pattern;
  const std::string work = g_root + "/a/b";
  mkdir((g_root + "/a").c_str(), 0700);
  mkdir(work.c_str(), 0700);
  check(chdir(work.c_str()) == 0, "into the scratch folder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Short names typed at random often meet these.
  empty_folder(g_root + "/a/b");
  write_small_file("a", "the first small file");
  write_small_file("b", "");
  write_small_file("ab", "x");

  quindora::KeyDecoder decoder;
  decoder.feed(data, size);
  decoder.elapsed(quindora::KeyDecoder::kEscapeWaitMs);
  quindora::HeadlessDevice device;  // keys run out as Escape, like the end of input
  while (const auto key = decoder.next_key()) device.key(*key);

  quindora::Console con(device);
  quindora::Request request;
  g_guarding = true;
  const int status = quindora::run_interactive(request, con).status;
  g_guarding = false;
  check(status == 0, "the interactive road ends with status 0");
  check(request.sequence.size() <= quindora::kDialogSequenceLimit, "the sequence keeps its limit");
  check(con.cursor_screen_x() == 1 && con.cursor_screen_y() == 24, "cursor ends at row 24");
  return 0;
}
