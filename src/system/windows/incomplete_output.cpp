#include "system/incomplete_output.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "system/windows/wide_text.h"

namespace quindora::incomplete_output {
namespace {

// The console event handler and the crash filter read these on threads of their own; the
// name is converted when it is set, so that removing it needs nothing more.
std::wstring registered;
std::atomic<bool> is_set{false};
std::atomic<bool> is_written{false};

}  // namespace

// Windows' side names the file by its whole path: `folder` is not used.
void set(int, const char* name) {
  is_set = false;
  registered = windows::widened(name);
  is_set = true;
}

void clear() {
  is_set = false;
}

void remove_now() {
  if (is_set.exchange(false)) DeleteFileW(registered.c_str());
}

void set_written(bool written) {
  is_written = written;
}

bool written() {
  return is_written;
}

}  // namespace quindora::incomplete_output
