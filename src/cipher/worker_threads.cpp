/*
 * Turns the usable CPU count into a thread count: 64 gives 16.
 */
#include "cipher/worker_threads.h"

#include <algorithm>

#include "system/cpus.h"

namespace quindora {

unsigned default_threads() {
  return std::clamp(static_cast<unsigned>(usable_cpus()), 1U, kMaxThreads);
}

}  // namespace quindora
