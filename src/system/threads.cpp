#include "system/threads.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

#include "system/signals.h"

namespace quindora {

std::thread start_worker_thread(std::function<void()> body) {
  // A new thread inherits the mask of the one that starts it.
  sigset_t outside, before;
  sigemptyset(&outside);
  // SIGTRAP and SIGSYS come from the thread's own instructions, like a fault: blocked, they
  // would end the process without its handler.
  for_each_ending_signal([&](int sig) {
    if (sig != SIGTRAP && sig != SIGSYS) sigaddset(&outside, sig);
  });
  for (int sig : kJobSignals) sigaddset(&outside, sig);
  pthread_sigmask(SIG_BLOCK, &outside, &before);
  std::thread started;
  try {
    started = std::thread(std::move(body));
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace quindora
