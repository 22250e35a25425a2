/*
 * Limits the usable CPU count to between one and kMaxThreads threads.
 */
#include "cipher/sealed/worker_threads.h"

#include <algorithm>

#include "system/cpus.h"

namespace quindora::sealed {

unsigned default_threads() {
  return std::clamp(static_cast<unsigned>(usable_cpus()), 1U, kMaxThreads);
}

}  // namespace quindora::sealed
