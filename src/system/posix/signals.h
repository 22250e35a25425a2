// The signals that reach the program from outside, as the terminal guard handles them and
// as worker threads keep them away from themselves.
#pragma once

#include <signal.h>

#include <array>

namespace quindora {

// Every signal whose default action ends the process, but the faults (raised by the
// program's own instructions) and the real-time ones, whose numbers are known only when
// the program runs: the user's keys, the terminal going away, another process, a limit.
inline constexpr std::array<int, 16> kEndingSignals = {
    SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
    SIGXFSZ, SIGPROF, SIGVTALRM, SIGTRAP, SIGSYS,  SIGSTKFLT, SIGIO,   SIGPWR};

// Calls `body` with each ending signal, the real-time ones included.
template <class Body>
void for_each_ending_signal(Body body) {
  for (int sig : kEndingSignals) body(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) body(sig);
}

// Job control and the terminal's size: the program stops, continues, or is resized.
inline constexpr std::array<int, 3> kJobSignals = {SIGTSTP, SIGCONT, SIGWINCH};

}  // namespace quindora
