// The folders of src/ depend on one another in one direction only: system/ on nothing of
// ours, console/ and cipher/ on system/, terminal/ and screens/ on console/ and system/, program
// control (control/ and the entry point) on all of them. Every include of our own headers is read
// from the sources and checked against that rule.
#include <gtest/gtest.h>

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
    {"control", {"cipher", "console", "screens", "system", "terminal"}},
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

TEST(Layering, NoFolderIncludesOneAboveIt) {
  const fs::path src = fs::path(QUINDORA_SOURCE_DIR) / "src";
  std::vector<std::string> forbidden;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::string folder = folder_of(relative);
    const auto allowed = kAllowed.find(folder);
    if (allowed == kAllowed.end()) {
      forbidden.push_back(relative.string() + ": a folder the rule does not know");
      continue;
    }
    ++files;
    for (const auto& [included, line] : own_includes(entry.path()))
      if (included != folder && !allowed->second.contains(included))
        forbidden.push_back(relative.string() + ": " + line);
  }
  EXPECT_GT(files, 0) << "no sources found in " << src;
  EXPECT_TRUE(forbidden.empty()) << [&] {
    std::string all;
    for (const std::string& f : forbidden) all += "\n  " + f;
    return "forbidden includes:" + all;
  }();
}

}  // namespace
