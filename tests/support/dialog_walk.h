// The real program's dialog, walked in an emulated terminal from the start screen to the
// sequence field, with the two names given.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/pty_run.h"

namespace quindora::testing {

// Returns with the sequence field open; a failed wait fails the calling test (wrap the
// call in ASSERT_NO_FATAL_FAILURE to stop there).
inline void open_sequence_field(PtyRun& run, const std::string& from, const std::string& into) {
  ASSERT_TRUE(run.wait_for_text("Hit [ESC]")) << run.terminal().dump();
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.send(" ");
  ASSERT_TRUE(run.wait_for_text("From :=>"));
  run.send(from + "\r");
  ASSERT_TRUE(run.wait_for_text("Into :=>"));
  run.send(into + "\r");
  ASSERT_TRUE(run.wait_for_text("Hit ENTER when done with input."));
}

}  // namespace quindora::testing
