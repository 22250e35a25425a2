// The dialog's keys in a real pseudo-terminal: a file sealed there to a key made by
// age-keygen opens with Debian's age, and one age sealed to that key opens there with the
// identity file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/age_keys.h"
#include "support/age_tool.h"
#include "support/dialog_walk.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora::testing {
namespace {

// One turn from the start screen's key to the pass's end, through `key` at the summary and
// the one field it opens.
void turn(PtyRun& run, const std::string& from, const std::string& into, const std::string& key,
          const std::string& field_title, const std::string& field) {
  ASSERT_NO_FATAL_FAILURE(open_sequence_field(run, from, into));
  run.send("pw\r");
  ASSERT_TRUE(run.wait_for_text("K to seal to keys")) << run.terminal().dump();
  run.send(key);
  ASSERT_TRUE(run.wait_for_text(field_title)) << run.terminal().dump();
  run.send(field + "\r");
  ASSERT_TRUE(run.wait_for_text("Hit a Key", 20000)) << run.terminal().dump();
  run.send("k");
}

TEST(DialogKeysEndToEnd, SealsToAnAgeKeyAndOpensWithItsIdentityFile) {
  ASSERT_EQ(access(kAgeTool, X_OK), 0) << "Debian's age is a test dependency (scripts/deps.sh)";
  TempDir dir;
  const std::string plain = random_bytes(200000, 17);
  write_file(dir / "plain", plain);
  const std::string recipient = age_keygen(dir, "key.txt");
  ASSERT_FALSE(recipient.empty());
  ASSERT_EQ(run_with_pipes({kAgeTool, "-r", recipient, "-o", dir / "theirs", dir / "plain"}, "")
                .status.shell_status(),
            0);

  PtyRun::Options options;
  options.cwd = dir.path();
  PtyRun run({QUINDORA_BINARY}, options);
  ASSERT_NO_FATAL_FAILURE(turn(run, "plain", "ours", "K", "Seal to keys", recipient));
  ASSERT_NO_FATAL_FAILURE(turn(run, "theirs", "back", "u", "Sealed to keys", "key.txt"));
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]"));
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(15000).shell_status(), 0);

  EXPECT_TRUE(read_file(dir / "back") == plain);
  const PipeResult opened =
      run_with_pipes({kAgeTool, "-d", "-i", dir / "key.txt", dir / "ours"}, "");
  EXPECT_EQ(opened.status.shell_status(), 0) << opened.err;
  EXPECT_TRUE(opened.out == plain);
}

}  // namespace
}  // namespace quindora::testing
