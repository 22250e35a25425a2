#include "cipher/sealed/worker_threads.h"

#include <sched.h>

#include <algorithm>

namespace quindora::sealed {

unsigned default_threads() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::clamp(static_cast<unsigned>(CPU_COUNT(&cpus)), 1U, kMaxThreads);
}

}  // namespace quindora::sealed
