#include "system/secret_memory.h"

#include <string.h>  // explicit_bzero
#include <sys/mman.h>
#include <sys/prctl.h>

namespace quindora::secret_memory {

namespace {

// Deeper than any call chain that handles the sequence or the keystream.
constexpr size_t kStackStretch = 64 * 1024;

}  // namespace

void forbid_dumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool lock(const void* data, size_t size) {
  return size == 0 || mlock(data, size) == 0;
}

void unlock(const void* data, size_t size) {
  if (size > 0) munlock(data, size);
}

void wipe(void* data, size_t size) {
  explicit_bzero(data, size);
}

__attribute__((noinline)) void wipe_stack_below() {
  unsigned char stretch[kStackStretch];
  explicit_bzero(stretch, sizeof stretch);
}

}  // namespace quindora::secret_memory
