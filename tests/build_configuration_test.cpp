// Configuring the project as packagers and new users do: without the test libraries the
// program is still built with the tests off, a build that asks for tests is told which
// Debian package is missing, and the older -DQUINDORA_TESTS spelling still works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::read_file;
using testing::TempDir;

struct ConfigureCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> env;
  bool configures;
  const char* build_testing;   // the value left in the cache, when it configures
  std::string missing;         // the Debian packages the output names
  std::string not_named = "";  // and one it must not name
};

TEST(BuildConfiguration, TestsFollowTheirLibrariesAndBuildTesting) {
  const std::vector<std::string> no_gtest = {"-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"};
  const std::vector<std::string> no_libraries = {"-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                                                 "-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON"};
  const std::vector<std::string> asked = {"-DBUILD_TESTING=ON"};
  const std::vector<std::string> no_pc_files = {"PKG_CONFIG_LIBDIR=/nonexistent",
                                                "PKG_CONFIG_PATH"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<ConfigureCase> cases = {
      {"nothing of the tests installed", no_libraries, {}, true, "OFF", "libgtest-dev pkg-config"},
      {"tests asked for, nothing installed",
       with(no_libraries, asked),
       {},
       false,
       "",
       "libgtest-dev pkg-config"},
      {"tests asked for, GoogleTest missing",
       with(no_gtest, asked),
       {},
       false,
       "",
       "libgtest-dev",
       "libvterm-dev"},
      {"tests asked for, libvterm missing", asked, no_pc_files, false, "", "libvterm-dev",
       "libgtest-dev"},
      {"tests switched off by the older name", {"-DQUINDORA_TESTS=OFF"}, {}, true, "OFF", ""},
      {"everything installed", {}, {}, true, "ON", "", "libgtest-dev"},
  };
  for (const ConfigureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir build;
    std::vector<std::string> args = {QUINDORA_CMAKE, "-S",         QUINDORA_SOURCE_DIR,
                                     "-B",           build.path(), "-DQUINDORA_BENCH=OFF"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = testing::run_with_pipes(args, "", c.env, 120000);
    const std::string said = result.out + result.err;
    EXPECT_EQ(result.status.shell_status() == 0, c.configures) << said;
    if (!c.missing.empty()) {
      EXPECT_NE(said.find(c.missing), std::string::npos) << said;
    }
    if (!c.not_named.empty()) {
      EXPECT_EQ(said.find(c.not_named), std::string::npos) << said;
    }
    if (!c.configures) continue;
    const std::string cache = read_file(build / "CMakeCache.txt").value_or("");
    EXPECT_NE(cache.find(std::string("\nBUILD_TESTING:BOOL=") + c.build_testing + "\n"),
              std::string::npos);
    EXPECT_EQ(cache.find("QUINDORA_TESTS"), std::string::npos) << "the older name is not kept";
  }
}

}  // namespace
}  // namespace quindora
