#include "system/secret_memory.h"

#include <windows.h>

namespace quindora::secret_memory {
namespace {

// Deeper than any call chain that handles the sequence or the keystream.
constexpr size_t kStackStretch = 64 * 1024;

// Windows locks no more pages than the process's smallest working set allows: grows both
// bounds of it by `size`, so that the lock asked for fits.
bool grow_working_set(size_t size) {
  SIZE_T minimum = 0;
  SIZE_T maximum = 0;
  const HANDLE self = GetCurrentProcess();
  return GetProcessWorkingSetSize(self, &minimum, &maximum) &&
         SetProcessWorkingSetSize(self, minimum + size, maximum + size);
}

}  // namespace

// A crash shows no dialog and leaves no report with the program's memory in it.
void forbid_dumps() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

bool lock(const void* data, size_t size) {
  if (size == 0) return true;
  void* pages = const_cast<void*>(data);
  if (VirtualLock(pages, size)) return true;
  return GetLastError() == ERROR_WORKING_SET_QUOTA && grow_working_set(size) &&
         VirtualLock(pages, size);
}

void unlock(const void* data, size_t size) {
  if (size > 0) VirtualUnlock(const_cast<void*>(data), size);
}

void wipe(void* data, size_t size) {
  SecureZeroMemory(data, size);
}

__attribute__((noinline)) void wipe_stack_below() {
  unsigned char stretch[kStackStretch];
  SecureZeroMemory(stretch, sizeof stretch);
}

}  // namespace quindora::secret_memory
