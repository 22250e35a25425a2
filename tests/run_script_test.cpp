// ./run.sh as a user starts it from another folder: the program works in the caller's
// folder, and what the build prints stays off the program's standard output.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(RunScript, NamesAreTheCallersAndTheBuildSpeaksOnStandardError) {
  TempDir dir;
  write_file(dir / "hello.txt", "hello");
  // A relative name is the caller's, reached here through a shell in that folder.
  const auto result =
      testing::run_with_pipes({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" /e hello.txt hello.q pw",
                               std::string(QUINDORA_SOURCE_DIR) + "/run.sh", dir.path()},
                              "", {testing::nested_build_jobs()}, 600000);
  ASSERT_EQ(result.status.shell_status(), 0) << result.err;
  EXPECT_TRUE(read_file(dir / "hello.q").has_value())
      << "the destination is not in the caller's folder";
  EXPECT_EQ(result.out.rfind(" Opening source file\n", 0), 0u) << result.out;
  EXPECT_NE(result.err.find("Built target quindora"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace quindora
