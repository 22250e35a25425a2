#include "system/threads.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

#include "system/posix/signals.h"
#include "system/secret_memory.h"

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
    // The thread's stack is kept for the next thread: what the body left on it (the
    // keystream, data, pieces of the sequence) goes first.
    started = std::thread([body = std::move(body)] {
      body();
      secret_memory::wipe_stack_below();
    });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace quindora
