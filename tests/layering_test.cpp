// The folders of src/ depend on one another in one direction only: system/ on nothing of
// ours, console/ and cipher/ on system/, terminal/ and screens/ on console/ and system/, program
// control (control/ and the entry point) on all of them. Every include of our own headers is read
// from the sources and checked against that rule. The operating system's own headers stand
// behind system/ (the linker holds the layers too: see src/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders each folder may include from, besides its own.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"system", {}},
    {"console", {"system"}},
    {"cipher", {"system"}},
    {"terminal", {"console", "system"}},
    {"screens", {"console", "system"}},
    {"control", {"cipher", "console", "screens", "system", "terminal", "windows_console"}},
    {"windows_console", {"console", "system"}},
};

// The folder a source file belongs to; the entry point counts as program control.
std::string folder_of(const fs::path& relative) {
  return relative.has_parent_path() ? relative.begin()->string() : "control";
}

// Every "folder/header" that `path` includes, as folder and line.
std::vector<std::pair<std::string, std::string>> own_includes(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> found;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#include \"", 0) != 0) continue;
    const size_t start = line.find('"') + 1;
    const size_t slash = line.find('/', start);
    if (slash != std::string::npos && slash < line.find('"', start))
      found.emplace_back(line.substr(start, slash - start), line);
  }
  return found;
}

// Every file of src/ with its path below src/.
std::vector<std::pair<fs::path, fs::path>> sources() {
  const fs::path src = fs::path(QUINDORA_SOURCE_DIR) / "src";
  std::vector<std::pair<fs::path, fs::path>> found;
  for (const auto& entry : fs::recursive_directory_iterator(src))
    if (entry.is_regular_file()) found.emplace_back(entry.path(), fs::relative(entry.path(), src));
  return found;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return all;
}

TEST(Layering, NoFolderIncludesOneAboveIt) {
  std::vector<std::string> forbidden;
  int files = 0;
  for (const auto& [path, relative] : sources()) {
    if (relative.extension() == ".txt") continue;  // the build's own file
    const std::string folder = folder_of(relative);
    const auto allowed = kAllowed.find(folder);
    if (allowed == kAllowed.end()) {
      forbidden.push_back(relative.string() + ": a folder the rule does not know");
      continue;
    }
    ++files;
    for (const auto& [included, line] : own_includes(path))
      if (included != folder && !allowed->second.contains(included))
        forbidden.push_back(relative.string() + ": " + line);
  }
  EXPECT_GT(files, 0) << "no sources found in " << QUINDORA_SOURCE_DIR;
  EXPECT_TRUE(forbidden.empty()) << "forbidden includes:" << listed(forbidden);
}

// The headers of one operating system: only the systems' sides of system/ include them, and
// the device layer of that system, which draws on the terminal or console itself.
struct SystemHeaders {
  std::string device;                    // the device layer on that system
  std::set<std::string> device_may;      // what the device layer may include of them
  std::vector<std::string> all;          // the headers, by the start of their names
};

const std::vector<SystemHeaders> kSystems = {
    {"terminal/", {"<poll.h>", "<unistd.h>", "<sys/stat.h>"},
     {"<unistd.h>", "<poll.h>", "<fcntl.h>", "<termios.h>", "<signal.h>", "<pthread.h>",
      "<dirent.h>", "<sys/", "<pwd.h>", "<dlfcn.h>"}},
    {"windows_console/", {"<windows.h>", "<io.h>"},
     {"<windows.h>", "<io.h>", "<winbase.h>", "<wincon.h>", "<processthreadsapi.h>",
      "<bcrypt.h>", "<fileapi.h>", "<handleapi.h>"}},
};

bool starts_with(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// What `relative` may not include of `system`'s headers, as the lines that do.
std::vector<std::string> misplaced_system_includes(const fs::path& path, const fs::path& relative,
                                                   const SystemHeaders& system) {
  const std::string name = relative.generic_string();
  if (starts_with(name, "system/posix/") || starts_with(name, "system/windows/")) return {};
  std::vector<std::string> found;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!starts_with(line, "#include <")) continue;
    const std::string header = line.substr(line.find('<'), line.find('>') - line.find('<') + 1);
    const bool systems = std::any_of(system.all.begin(), system.all.end(),
                                     [&](const std::string& h) { return starts_with(header, h); });
    const bool device_may = starts_with(name, system.device) && system.device_may.contains(header);
    if (systems && !device_may) found.push_back(name + ": " + line);
  }
  return found;
}

TEST(Layering, TheOperatingSystemStandsBehindSystem) {
  std::vector<std::string> forbidden;
  for (const auto& [path, relative] : sources()) {
    const std::string name = relative.generic_string();
    if (!starts_with(name, "system/"))
      for (const auto& [included, line] : own_includes(path))
        if (starts_with(line, "#include \"system/posix/") ||
            starts_with(line, "#include \"system/windows/"))
          forbidden.push_back(name + ": " + line);
    for (const SystemHeaders& system : kSystems)
      for (std::string& line : misplaced_system_includes(path, relative, system))
        forbidden.push_back(std::move(line));
  }
  EXPECT_TRUE(forbidden.empty()) << "the operating system outside system/:" << listed(forbidden);
}

}  // namespace
