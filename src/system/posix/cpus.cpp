/*
 * Counts the processors the affinity mask allows the calling thread, or one when the system cannot
 * say.
 */
#include "system/cpus.h"

#include <sched.h>

namespace quindora {

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

bool copy_gains_by_second_thread() {
  return true;
}

}  // namespace quindora
