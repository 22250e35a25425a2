// Everything outside the POSIX folders (system/posix/, terminal/) is portable: it compiles
// with a compiler for Windows, which has no termios, no signals of POSIX and no <sys/...>.
// Checked with MinGW-w64's g++ (Debian's g++-mingw-w64-x86-64-posix) when it is installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(QUINDORA_SOURCE_DIR) / "src";

std::string windows_compiler() {
  for (const char* name : {"x86_64-w64-mingw32-g++-posix", "x86_64-w64-mingw32-g++"})
    if (std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0)
      return name;
  return {};
}

bool posix_only(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  return first == "terminal" || relative.string().rfind("system/posix/", 0) == 0;
}

// The post-quantum keys' files need a libcrypto with ML-KEM; a build whose libcrypto lacks
// it has neither them nor the headers they include.
bool needs_absent_library(const fs::path& relative) {
#ifdef QUINDORA_POST_QUANTUM
  (void)relative;
  return false;
#else
  return relative.string().rfind("cipher/age/post_quantum/", 0) == 0;
#endif
}

// The portable sources of one folder of src/ ("" for the files at its top).
std::vector<fs::path> portable_files(const std::string& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    const fs::path relative = fs::relative(entry.path(), kSource);
    const std::string ext = relative.extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string top = relative.has_parent_path() ? relative.begin()->string() : "";
    if (top == folder && !posix_only(relative) && !needs_absent_library(relative))
      files.push_back(relative);
  }
  return files;
}

// What the compiler says about `file`; empty when it compiles.
std::string syntax_errors(const std::string& compiler, const fs::path& file,
                          const std::string& libraries) {
  const std::string command = compiler +
                              " -std=c++20 -fsyntax-only -Wno-pragma-once-outside-header" + " -I" +
                              kSource.string() + " -isystem " + libraries + " -x c++ " +
                              (kSource / file).string() + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + compiler;
  std::array<char, 4096> buf{};
  while (fgets(buf.data(), buf.size(), pipe) != nullptr) output += buf.data();
  const int status = pclose(pipe);
  return status == 0 ? std::string() : output.empty() ? "failed" : output;
}

class PortableSources : public ::testing::TestWithParam<std::string> {};

TEST_P(PortableSources, CompileForWindows) {
  const std::string compiler = windows_compiler();
  if (compiler.empty()) GTEST_SKIP() << "no compiler for Windows (g++-mingw-w64-x86-64-posix)";
  // The headers of libsodium and libcrypto alone, without the rest of the system's own
  // headers; libcrypto's are in two folders, the second for this machine's build of it.
  quindora::testing::TempDir libraries;
  fs::create_symlink(fs::path(QUINDORA_SODIUM_INCLUDE) / "sodium.h", libraries / "sodium.h");
  fs::create_directory_symlink(fs::path(QUINDORA_SODIUM_INCLUDE) / "sodium", libraries / "sodium");
  fs::create_directory(libraries / "openssl");
  for (const char* folder : {QUINDORA_CRYPTO_INCLUDE, QUINDORA_CRYPTO_CONFIGURATION_INCLUDE})
    for (const auto& header : fs::directory_iterator(fs::path(folder) / "openssl"))
      if (!fs::exists(libraries / "openssl" / header.path().filename()))
        fs::create_symlink(header.path(), libraries / "openssl" / header.path().filename());

  const std::vector<fs::path> files = portable_files(GetParam());
  EXPECT_FALSE(files.empty());
  for (const fs::path& file : files) {
    EXPECT_EQ(syntax_errors(compiler, file, libraries.path()), "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, PortableSources,
                         ::testing::Values("", "cipher", "console", "control", "screens", "system"),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("entry") : info.param;
                         });

}  // namespace
