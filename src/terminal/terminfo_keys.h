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

}  // namespace quindora
