#include "system/threads.h"

#include <system_error>
#include <utility>

#include "system/secret_memory.h"

namespace quindora {

// Windows sends the program no signals: its console events come on a thread of their
// own whatever the workers do, so a worker needs nothing set up.
std::thread start_worker_thread(std::function<void()> body) {
  try {
    // The thread's stack may serve the next thread: what the body left on it (the
    // keystream, data, pieces of the sequence) goes first.
    return std::thread([body = std::move(body)] {
      body();
      secret_memory::wipe_stack_below();
    });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace quindora
