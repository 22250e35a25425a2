// Files for tests: a temporary folder, whole-file reads and writes, existence, and random
// contents from a fixed seed.
#pragma once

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
    namespace fs = std::filesystem;
    std::random_device entropy;
    std::error_code ec;
    // A name no other folder has: created only if it is not there yet.
    do {
      path_ = (fs::temp_directory_path() / ("quindora-" + std::to_string(entropy()))).string();
    } while (!fs::create_directory(path_, ec) && !ec);
    if (ec) std::abort();
    fs::permissions(path_, fs::perms::all, ec);
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Folders made read-only by a test must be writable again to be emptied.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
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
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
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
  std::error_code ec;
  std::filesystem::create_hard_link(dir / "out", dir / "other", ec);
  return dir / "out";
}

// `locked/out` in the folder, holding `old` and writable by all, in a folder that takes no
// new file; its name.
inline std::string file_in_locked_folder(const TempDir& dir, const std::string& old) {
  namespace fs = std::filesystem;
  using fs::perms;
  std::error_code ec;
  fs::create_directory(dir / "locked", ec);
  write_file(dir / "locked/out", old);
  fs::permissions(dir / "locked/out",
                  perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                      perms::others_read | perms::others_write,
                  ec);
  fs::permissions(dir / "locked",
                  perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                      perms::others_read | perms::others_exec,
                  ec);
  return dir / "locked/out";
}

inline std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  std::generate(out.begin(), out.end(), [&gen] { return static_cast<char>(gen() & 0xFF); });
  return out;
}

}  // namespace quindora::testing
