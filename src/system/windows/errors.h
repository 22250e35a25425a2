// Windows' error codes as the errno values the program reports (strerror gives the text).
#pragma once

#include <windows.h>

namespace quindora::windows {

// The errno value nearest to `error` (a GetLastError() code).
int errno_of(DWORD error);
// Sets errno from GetLastError(); returns false, for `return failed();`.
bool failed();

}  // namespace quindora::windows
