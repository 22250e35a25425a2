// Small real-file fixtures for the pass and command-line tests: a request for the pass, a
// temporary folder, file contents, random data, and running code in a child process (optionally as
// an unprivileged user, since permission bits stop nothing for root).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "control/state.h"

namespace quindora::testing {

// The user and group that unprivileged checks run as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A fresh folder, removed with everything in it at the end of the test. Open to all, so a
// child that dropped its privileges can work inside it.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quindora-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    chmod(path_.c_str(), 0777);
  }
  ~TempDir() {
    std::error_code ec;
    // Folders made read-only by a test must be writable again to be emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A request as the dialog or the command line leaves it for the pass; the sequence is cut
// at 400 characters.
inline void fill_request(State& state, const std::string& in, const std::string& out,
                         std::string_view sequence, int encrypt = 1, int unencrypt = 0) {
  state.namein = in;
  state.nameout = out;
  std::memset(state.quindorall, 0, sizeof state.quindorall);
  std::memcpy(state.quindorall, sequence.data(), std::min<size_t>(sequence.size(), 400));
  state.encrypt = encrypt;
  state.unencrypt = unencrypt;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file, or nothing when it cannot be read (it does not exist, for instance).
inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

inline std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  std::generate(out.begin(), out.end(), [&gen] { return static_cast<char>(gen() & 0xFF); });
  return out;
}

// What a child process reported: its exit status (or -1 when it did not exit) and what it
// wrote to its pipe.
struct ChildResult {
  int status = -1;
  std::string output;
};

// Runs `body` in a forked child, as user nobody when `unprivileged` (and the test runs as
// root; other users are unprivileged already). The child's text goes back through a pipe;
// status 0 means the body ran, 3 that dropping the privileges failed.
inline ChildResult run_in_child(const std::function<std::string()>& body, bool unprivileged) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0))
      _exit(3);
    const std::string text = body();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  ChildResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace quindora::testing
