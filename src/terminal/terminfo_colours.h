// How many colours a terminal's terminfo entry says it shows.
#pragma once

#include <string>

namespace quindora {

// The "colors" number of the terminfo entry of `terminal` (the value of TERM): 8 for
// Debian's "xterm", 256 for "xterm-256color"; -1 when there is no such entry or number.
int terminfo_colours(const std::string& terminal);

}  // namespace quindora
