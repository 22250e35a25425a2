// The key strings of a terminal's own description, read from the terminfo database with
// the ncurses terminfo library (no curses screen), for the key decoder.
#pragma once

#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace quindora {

// The strings that the terminfo entry of `terminal` (for example "xterm", the value of
// TERM) gives for the keys the PC has: cursor and editing keys, Backspace, Shift-Tab, the
// keypad's Enter and the function keys, with Shift, Ctrl and Alt where the entry names
// them, each with the key the PC reports for it. Empty when there is no such entry.
std::vector<KeyString> terminfo_key_strings(const std::string& terminal);

// False when the first entry for `terminal` that the terminfo library would open, in the
// folders it searches in its order, is no regular file: a FIFO there would hold the program
// in the library's open() for good. Whoever reads an entry asks this first.
bool entry_is_a_regular_file(const std::string& terminal);

}  // namespace quindora
