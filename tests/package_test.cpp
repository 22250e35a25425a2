// The Debian package as a user gets it: built by scripts/package.sh, its control fields and
// its files, unpacked into a scratch root where the installed program runs and its manual
// page shows, and what lintian says about it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::PipeResult;
using testing::read_file;
using testing::TempDir;

const std::string kSource = QUINDORA_SOURCE_DIR;

// Runs a command found on PATH, without a terminal, with the jobs of a nested build.
PipeResult run(std::vector<std::string> args, int timeout_ms = 60000) {
  args.insert(args.begin(), "/usr/bin/env");
  return testing::run_with_pipes(args, "", {testing::nested_build_jobs()}, timeout_ms);
}

bool on_path(const std::string& tool) {
  return run({"sh", "-c", "command -v \"$0\"", tool}).status.shell_status() == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string field(const std::string& deb, const std::string& name) {
  return trimmed(run({"dpkg-deb", "--field", deb, name}).out);
}

// "Depends: libc6 (>= 2.34), libstdc++6 (>= 12)" as the names it lists.
std::set<std::string> package_names(const std::string& depends) {
  std::set<std::string> names;
  std::istringstream in(depends);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    names.insert(item.substr(start, item.find_first_of(" (:", start) - start));
  }
  return names;
}

// The packages installed here that hold a library of this name, e.g. libc6 for libc.so.6.
std::set<std::string> owners_of_library(const std::string& soname) {
  std::set<std::string> owners;
  for (const std::string& line : lines_of(run({"dpkg", "--search", "*/" + soname}).out)) {
    const std::string names = line.substr(0, line.find(": "));
    for (const std::string& name : package_names(names)) owners.insert(name);
  }
  return owners;
}

// The shared libraries a binary names in its dynamic section.
std::vector<std::string> needed_libraries(const std::string& binary) {
  std::vector<std::string> libraries;
  for (const std::string& line : lines_of(run({"readelf", "--dynamic", binary}).out)) {
    const size_t open = line.find("(NEEDED)");
    const size_t from = line.find('[');
    if (open != std::string::npos && from != std::string::npos)
      libraries.push_back(line.substr(from + 1, line.find(']', from) - from - 1));
  }
  return libraries;
}

// Regular files of the package, path to "mode owner".
std::map<std::string, std::string> regular_files(const std::string& deb) {
  std::map<std::string, std::string> files;
  for (const std::string& line : lines_of(run({"dpkg-deb", "--contents", deb}).out)) {
    std::istringstream in(line);
    std::string mode, owner, size, date, time, path;
    in >> mode >> owner >> size >> date >> time >> path;
    if (mode.starts_with('-')) files[path] = mode + " " + owner;
  }
  return files;
}

// The installed README is the user's: every section of the checkout's README but those
// marked for developers (building, testing, the layout, benchmarks), which stay behind.
void expect_user_readme(const std::string& installed) {
  const std::string source = read_file(kSource + "/README.md").value_or("");
  bool developers = false;
  int kept = 0;
  for (const std::string& line : lines_of(source)) {
    if (line.starts_with("<!-- developers")) developers = true;
    if (line == "<!-- /developers -->") developers = false;
    if (!line.starts_with("## ") && !line.starts_with("# ")) continue;
    const bool there = installed.find("\n" + line + "\n") != std::string::npos ||
                       installed.rfind(line + "\n", 0) == 0;
    EXPECT_EQ(there, !developers) << line;
    kept += there ? 1 : 0;
  }
  EXPECT_GT(kept, 5);
  for (const char* developers_only : {"./test.sh", "./run.sh", "scripts/", "<!--"})
    EXPECT_EQ(installed.find(developers_only), std::string::npos) << developers_only;
  for (const char* users : {"## Usage", "## Sealed files", "## Reporting problems", "## Licence"})
    EXPECT_NE(installed.find(users), std::string::npos) << users;
}

TEST(DebianPackage, BuildsInstallsIntoAScratchRootRunsAndPassesLintian) {
#ifdef QUINDORA_SANITIZED
  GTEST_SKIP() << "the package is a release build without sanitizers; the normal build's "
                  "suite builds and checks it";
#endif
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg-buildflags", "readelf", "man"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is missing (scripts/deps.sh installs it)";

  // The one command the README gives, in a build folder of this build's own.
  const PipeResult built =
      run({kSource + "/scripts/package.sh", std::string(QUINDORA_BUILD_DIR) + "/package-build"},
          600000);
  ASSERT_EQ(built.status.shell_status(), 0) << built.err;
  const std::string deb = trimmed(built.out);
  const std::string arch = trimmed(run({"dpkg", "--print-architecture"}).out);
  const std::string version = QUINDORA_VERSION;
  ASSERT_EQ(deb.substr(deb.rfind('/') + 1), "quindora_" + version + "_" + arch + ".deb");

  EXPECT_EQ(field(deb, "Package"), "quindora");
  EXPECT_EQ(field(deb, "Version"), version);
  EXPECT_EQ(field(deb, "Architecture"), arch);
  EXPECT_EQ(field(deb, "Section"), "utils");
  EXPECT_EQ(field(deb, "Priority"), "optional");
  EXPECT_NE(field(deb, "Maintainer"), "");
  EXPECT_NE(field(deb, "Description").find('\n'), std::string::npos) << "a long description";

  const std::string ls = "-rw-r--r-- root/root";
  std::map<std::string, std::string> want_files = {
      {"./usr/bin/quindora", "-rwxr-xr-x root/root"},
      {"./usr/share/man/man1/quindora.1.gz", ls},
      {"./usr/share/doc/quindora/README.md", ls},
      {"./usr/share/doc/quindora/copyright", ls},
      {"./usr/share/doc/quindora/changelog.gz", ls},
      {"./usr/share/doc/quindora/doc/sealed-format.md", ls},
  };
  // The README's pictures beside it, where its links look for them.
  for (const auto& picture : std::filesystem::directory_iterator(kSource + "/doc/images"))
    want_files["./usr/share/doc/quindora/doc/images/" + picture.path().filename().string()] = ls;

  TempDir root;
  const PipeResult unpacked = run({"dpkg-deb", "--extract", deb, root.path()});
  ASSERT_EQ(unpacked.status.shell_status(), 0) << unpacked.err;
  const std::string program = root / "usr/bin/quindora";
  const std::string doc = root / "usr/share/doc/quindora/";

  // Every library the installed binary links comes from a package that Depends names.
  const std::set<std::string> depends = package_names(field(deb, "Depends"));
  const std::vector<std::string> needed = needed_libraries(program);
  EXPECT_FALSE(needed.empty());
  // And its package's copyright notice stands beside the program's, as Debian ships it.
  for (const std::string& library : needed) {
    const std::set<std::string> owners = owners_of_library(library);
    EXPECT_FALSE(owners.empty()) << library << " belongs to no installed package";
    bool named = false;
    for (const std::string& owner : owners) {
      if (!depends.contains(owner)) continue;
      named = true;
      const std::string notice = "./usr/share/doc/quindora/notices/" + owner + ".txt";
      want_files[notice] = ls;
      EXPECT_TRUE(read_file(root / notice) == read_file("/usr/share/doc/" + owner + "/copyright"))
          << library << ": " << notice;
    }
    EXPECT_TRUE(named) << library << " comes from none of Depends: " << field(deb, "Depends");
  }
  EXPECT_EQ(regular_files(deb), want_files);

  // The installed program: a pass there and back.
  TempDir work;
  const std::string plain = testing::random_bytes(70000, 14);
  testing::write_file(work / "plain", plain);
  EXPECT_EQ(run({program, "/e", work / "plain", work / "scrambled", "package"}).status.code, 0);
  EXPECT_EQ(run({program, "/u", work / "scrambled", work / "back", "package"}).status.code, 0);
  EXPECT_TRUE(read_file(work / "scrambled") != plain);
  EXPECT_TRUE(read_file(work / "back") == plain);

  // The manual page shows the same version at its foot; the documents are the checkout's,
  // and the changelog's newest entry is this version.
  const PipeResult page = testing::run_with_pipes(
      {"/usr/bin/env", "man", "-l", root / "usr/share/man/man1/quindora.1.gz"}, "",
      {"MANWIDTH=80", "MAN_KEEP_FORMATTING"});
  EXPECT_EQ(page.status.shell_status(), 0) << page.err;
  const std::vector<std::string> page_lines = lines_of(trimmed(page.out));
  ASSERT_FALSE(page_lines.empty());
  EXPECT_EQ(page_lines.back().find("quindora " + version), 0u) << page_lines.back();
  expect_user_readme(read_file(doc + "README.md").value_or(""));
  EXPECT_TRUE(read_file(doc + "copyright") == read_file(kSource + "/packaging/copyright"));
  // The program's licence: Debian's Apache-2.0 text in the checkout, named by the copyright
  // file in the machine-readable format.
  EXPECT_TRUE(read_file(kSource + "/LICENSE") ==
              read_file("/usr/share/common-licenses/Apache-2.0"));
  const std::string copyright = read_file(doc + "copyright").value_or("");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("\nLicense: Apache-2.0\n"), std::string::npos) << copyright;
  const std::string changelog = run({"gzip", "-dc", doc + "changelog.gz"}).out;
  EXPECT_EQ(changelog.rfind("quindora (" + version + ") ", 0), 0u) << changelog;

  // Lintian: no error and no warning; what it only remarks on is printed.
  if (!on_path("lintian")) GTEST_SKIP() << "lintian is missing (scripts/deps.sh installs it)";
  const PipeResult lint = run({"lintian", "--fail-on", "error,warning", "--info", deb}, 300000);
  EXPECT_EQ(lint.status.shell_status(), 0) << lint.out << lint.err;
  for (const std::string& line : lines_of(lint.out)) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    if (!line.starts_with("N:")) std::cout << "lintian: " << line << "\n";
  }
}

}  // namespace
}  // namespace quindora
