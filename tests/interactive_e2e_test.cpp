// The interactive road in a real pseudo-terminal, as a user meets it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/age_tool.h"
#include "support/dialog_walk.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::exists;
using testing::PtyRun;
using testing::read_file;
using testing::same_settings;
using testing::TempDir;

// True when no row of the emulated screen holds any character of `secret`.
bool screen_hides(const PtyRun& run, const std::string& secret) {
  for (int y = 1; y <= 25; ++y)
    if (run.screen_text(y).find_first_of(secret) != std::string::npos) return false;
  return true;
}

TEST(InteractiveEndToEnd, EncryptThroughTheDialogUnencryptOnTheCommandLine) {
  TempDir dir;
  const std::string plain = testing::random_bytes(300000, 11);
  testing::write_file(dir / "plain.bin", plain);
  const std::string secret = "@#&@&#";  // characters that no screen of the program shows

  PtyRun::Options options;
  options.cwd = dir.path();
  PtyRun run({QUINDORA_BINARY}, options);
  ASSERT_NO_FATAL_FAILURE(testing::open_sequence_field(run, "plain.bin", "secret.q"));
  for (char c : secret) {
    run.send(std::string(1, c));
    run.settle(30);
    ASSERT_TRUE(screen_hides(run, secret)) << run.terminal().dump();
  }
  run.send("\r");
  // A screen arrives in pieces: wait for each line, not for one and look at the others.
  ASSERT_TRUE(run.wait_until([&] {
    return run.terminal().shows("E to encrypt") &&
           run.terminal().shows("Quindorall Sequence length : 6") && run.terminal().shows("******");
  })) << run.terminal().dump();
  EXPECT_TRUE(screen_hides(run, secret));
  run.send("e");
  ASSERT_TRUE(run.wait_until([&] {
    return run.terminal().shows("Hit a Key") && run.terminal().shows(" Data Bytes : 300000");
  })) << run.terminal().dump();
  EXPECT_TRUE(screen_hides(run, secret));
  run.send("k");
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]"));
  run.send("\x1b");
  ASSERT_TRUE(run.wait_for_text("Did you remember your password?", 15000)) << run.terminal().dump();
  const auto status = run.wait_exit(15000);
  EXPECT_EQ(status.shell_status(), 0);
  EXPECT_EQ(run.cursor_x(), 1);
  EXPECT_EQ(run.cursor_y(), 24);

  const auto back = testing::run_with_pipes(
      {QUINDORA_BINARY, "/u", dir / "secret.q", dir / "back.bin", secret}, "");
  EXPECT_EQ(back.status.shell_status(), 0) << back.err;
  EXPECT_TRUE(read_file(dir / "back.bin") == plain) << "the command line did not give it back";
  EXPECT_TRUE(read_file(dir / "secret.q") != plain);
}

// "report€.q" typed into the destination field: the euro sign has no PC code, so the
// terminal's bell rings for it and the summary shows the name that will be written.
TEST(InteractiveEndToEnd, ACharacterWithoutACodeRingsTheBellAndIsNotStored) {
  TempDir dir;
  testing::write_file(dir / "plain", "data");
  PtyRun::Options options;
  options.cwd = dir.path();
  PtyRun run({QUINDORA_BINARY}, options);
  ASSERT_NO_FATAL_FAILURE(testing::open_sequence_field(run, "plain", "report\xe2\x82\xac.q"));
  EXPECT_EQ(run.terminal().bells(), 1);
  run.send("pw\r");
  ASSERT_TRUE(run.wait_for_text("E to encrypt")) << run.terminal().dump();
  EXPECT_TRUE(run.terminal().shows("report.q")) << run.terminal().dump();
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(15000).shell_status(), 0);
  EXPECT_EQ(run.terminal().bells(), 1);
  EXPECT_FALSE(exists(dir / "report.q"));
}

// The dialog's S writes an age file that Debian's age opens with the same text: the CP437
// characters typed in the field are the passphrase's UTF-8.
TEST(InteractiveEndToEnd, SealedInTheDialogOpensWithAge) {
  TempDir dir;
  const std::string plain = testing::random_bytes(70000, 12);
  testing::write_file(dir / "plain.bin", plain);
  PtyRun::Options options;
  options.cwd = dir.path();
  PtyRun run({QUINDORA_BINARY}, options);
  ASSERT_NO_FATAL_FAILURE(testing::open_sequence_field(run, "plain.bin", "sealed.age"));
  const std::string typed = "Gr\xc3\xbc\xc3\x9f dich \xc2\xa3";  // "Grüß dich £" from the keyboard
  run.send(typed + "\r");
  ASSERT_TRUE(run.wait_for_text("S to seal")) << run.terminal().dump();
  run.send("S");
  ASSERT_TRUE(run.wait_for_text("Enter the sequence once more.")) << run.terminal().dump();
  run.send(typed + "\r");
  ASSERT_TRUE(run.wait_until(
      [&] {
        return run.terminal().shows("Hit a Key") && run.terminal().shows(" Data Bytes : 70000");
      },
      20000))
      << run.terminal().dump();
  run.send("k");
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]"));
  run.send("\x1b");
  EXPECT_EQ(run.wait_exit(20000).shell_status(), 0);
  ASSERT_TRUE(read_file(dir / "sealed.age").value_or("").starts_with("age-encryption.org/v1\n"));
  ASSERT_TRUE(testing::age_open_file(dir / "sealed.age", dir / "by-age.bin", typed));
  EXPECT_TRUE(read_file(dir / "by-age.bin") == plain);
}

// A fault on one of the program's worker threads (the pass's reader, the frame timer) in
// the middle of an interactive pass: the crash path runs as it does on the main thread.
// The terminal comes back exactly as it was, the half-written destination goes and the
// program ends by the fault's signal.
const std::string kFaultyProgram = std::string(QUINDORA_TEST_PROGRAMS) + "/worker_fault";

class WorkerFault : public ::testing::TestWithParam<const char*> {};

TEST_P(WorkerFault, RestoresTheTerminalAndRemovesTheIncompleteDestination) {
  TempDir dir;
  // Eight blocks of the pass: the reader is still at work when the first one is written.
  testing::write_file(dir / "plain.bin", testing::random_bytes(8 * 256 * 1024, 21));
  PtyRun::Options options;
  options.cwd = dir.path();
  options.env = {std::string("WORKER_FAULT=") + GetParam()};
  PtyRun run({kFaultyProgram}, options);
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.send(" ");
  ASSERT_TRUE(run.wait_for_text("From :=>"));
  run.send("plain.bin\rout.q\rpw\r");
  ASSERT_TRUE(run.wait_for_text("E to encrypt")) << run.terminal().dump();
  run.send("e");
  const auto status = run.wait_exit();
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, SIGSEGV);
  EXPECT_TRUE(run.terminal().shows("quindora: internal error")) << run.terminal().dump();
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()))
      << "the terminal is left in raw mode";
  EXPECT_TRUE(run.terminal().cursor_visible());
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"plain.bin"})
      << "the incomplete destination stayed behind";
}

INSTANTIATE_TEST_SUITE_P(OnEachWorker, WorkerFault, ::testing::Values("reader", "timer"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace quindora
