#include "system/incomplete_output.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "system/windows/wide_text.h"

namespace quindora::incomplete_output {
namespace {

// The console event handler and the crash filter read these from threads of their own.
std::wstring registered;
std::atomic<bool> is_set{false};

}  // namespace

void set(const char* path) {
  is_set = false;
  registered = windows::widened(path);
  const DWORD attributes = GetFileAttributesW(registered.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  is_set = true;
}

void clear() {
  is_set = false;
}

void remove_now() {
  if (is_set.exchange(false)) DeleteFileW(registered.c_str());
}

}  // namespace quindora::incomplete_output
