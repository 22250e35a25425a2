// The signals that reach the program from outside, as the terminal guard handles them and
// as worker threads keep them away from themselves.
#pragma once

#include <signal.h>

#include <array>

namespace quindora {

// Sent to end the program: by the user's keys, the terminal going away, or another process.
inline constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Job control and the terminal's size: the program stops, continues, or is resized.
inline constexpr std::array<int, 3> kJobSignals = {SIGTSTP, SIGCONT, SIGWINCH};

}  // namespace quindora
