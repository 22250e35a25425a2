// Files for tests: a temporary folder, whole-file reads and writes, existence, and random
// contents from a fixed seed.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quindora::testing {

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

// True when anything stands at `path`, a dangling link included.
inline bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The first name in `folder` that starts with `prefix`, or "" when there is none.
inline std::string entry_starting(const std::string& folder, const std::string& prefix) {
  for (const std::string& name : entries(folder))
    if (name.rfind(prefix, 0) == 0) return name;
  return "";
}

// `out` in the folder, holding `old`, with a second hard link `other` beside it; its name.
inline std::string hard_linked_file(const TempDir& dir, const std::string& old) {
  write_file(dir / "out", old);
  link((dir / "out").c_str(), (dir / "other").c_str());
  return dir / "out";
}

// `locked/out` in the folder, holding `old` and writable by all, in a folder that takes no
// new file; its name.
inline std::string file_in_locked_folder(const TempDir& dir, const std::string& old) {
  mkdir((dir / "locked").c_str(), 0755);
  write_file(dir / "locked/out", old);
  chmod((dir / "locked/out").c_str(), 0666);
  chmod((dir / "locked").c_str(), 0555);
  return dir / "locked/out";
}

inline std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  std::generate(out.begin(), out.end(), [&gen] { return static_cast<char>(gen() & 0xFF); });
  return out;
}

}  // namespace quindora::testing
