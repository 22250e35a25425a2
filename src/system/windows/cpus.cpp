/*
 * Counts usable processors from the set bits of the process's affinity mask.
 */
#include "system/cpus.h"

#include <windows.h>

#include <bit>

namespace quindora {

int usable_cpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  const int count = std::popcount(static_cast<unsigned long long>(process));
  // The mask can be zero when threads span several processor groups.
  return count > 0 ? count : 1;
}

bool copy_gains_by_second_thread() {
  return false;
}

}  // namespace quindora
