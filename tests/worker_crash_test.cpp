// A fault on one of the program's worker threads (the pass's reader, the frame timer) in
// the middle of an interactive pass: the crash path runs as it does on the main thread.
// The terminal comes back exactly as it was, the half-written destination goes and the
// program ends by the fault's signal.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::exists;
using testing::PtyRun;
using testing::same_settings;
using testing::TempDir;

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
  EXPECT_FALSE(exists(dir / "out.q")) << "the incomplete destination stayed behind";
}

INSTANTIATE_TEST_SUITE_P(OnEachWorker, WorkerFault, ::testing::Values("reader", "timer"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace quindora
