// What the Windows side of the terminal modes and the console device tell the terminal
// guard: the console's state as it was found, which a handler puts back.
#pragma once

#include <windows.h>

namespace quindora::terminal_guard {

// The input mode a handler puts back on `input`; INVALID_HANDLE_VALUE forgets it.
void set_console_input_mode(HANDLE input, DWORD found);
// The cursor a handler puts back on `output`; INVALID_HANDLE_VALUE forgets it.
void set_console_cursor(HANDLE output, const CONSOLE_CURSOR_INFO& found);

}  // namespace quindora::terminal_guard
