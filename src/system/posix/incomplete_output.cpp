#include "system/incomplete_output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace quindora::incomplete_output {

namespace {

// A signal handler reads these, so they are plain static storage and a flag it can trust.
char g_name[PATH_MAX];
int g_folder = -1;
volatile sig_atomic_t g_set = 0;
volatile sig_atomic_t g_written = 0;

}  // namespace

void set(int folder, const char* name) {
  g_set = 0;
  const size_t n = std::strlen(name);
  if (n >= sizeof g_name) return;
  std::memcpy(g_name, name, n + 1);
  g_folder = folder;
  g_set = 1;
}

void clear() {
  g_set = 0;
}

void remove_now() {
  if (!g_set) return;
  g_set = 0;
  unlinkat(g_folder, g_name, 0);
}

void set_written(bool written) {
  g_written = written ? 1 : 0;
}

bool written() {
  return g_written != 0;
}

}  // namespace quindora::incomplete_output
