// The console handed back as it was found on every way out: the normal end, Ctrl-Break,
// closing the window, logging off, a crash and std::terminate. Windows calls the console
// event handler on a thread of its own and the crash filter on the faulting one; both
// only restore what was saved and run the interrupt action, then let the process end as
// Windows would have ended it.
#pragma once

#include <windows.h>

namespace quindora::windows_console::guard {

// What the console looked like before the program changed it.
struct SavedConsole {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  bool has_input_mode = false;
  DWORD input_mode = 0;
  bool has_cursor = false;
  CONSOLE_CURSOR_INFO cursor{};
};

// Installs the handlers; `on_interrupt` (may be null) runs in them before the process ends.
void install(void (*on_interrupt)());
void uninstall();

// Keeps `saved` for the handlers: what restore() puts back.
void remember(const SavedConsole& saved);
// Puts back what remember() kept, once; later calls do nothing until the next remember().
void restore();

}  // namespace quindora::windows_console::guard
