#include "system/incomplete_output.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace quindora::incomplete_output {

namespace {

// A signal handler reads these, so they are plain static storage and a flag it can trust.
char g_path[PATH_MAX];
volatile sig_atomic_t g_set = 0;

}  // namespace

void set(const char* path) {
  struct stat st {};
  g_set = 0;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const size_t n = std::strlen(path);
  if (n >= sizeof g_path) return;
  std::memcpy(g_path, path, n + 1);
  g_set = 1;
}

void clear() {
  g_set = 0;
}

void remove_now() {
  if (!g_set) return;
  g_set = 0;
  unlink(g_path);
}

}  // namespace quindora::incomplete_output
