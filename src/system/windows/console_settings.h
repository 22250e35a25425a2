// What the Windows side of the terminal modes tells the terminal guard: the console's input
// mode as it was found, which a handler puts back.
#pragma once

#include <windows.h>

namespace quindora::terminal_guard {

// The input mode a handler puts back on `input`; INVALID_HANDLE_VALUE forgets it.
void set_console_input_mode(HANDLE input, DWORD found);

}  // namespace quindora::terminal_guard
