#include "system/threads.h"

#include <system_error>
#include <utility>

namespace quindora {

// Windows sends the program no signals: its console events come on a thread of their
// own whatever the workers do, so a worker needs nothing set up.
std::thread start_worker_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace quindora
