// The screen as plain text, for when standard output is not a terminal: a log or a pipe
// then holds what the user would have seen, without any escape sequences.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"

namespace quindora {

// Each row as UTF-8 followed by "\n", trailing blanks trimmed, up to the last row that
// holds a character; an empty screen gives an empty text. Codes 0x01-0x1F and 0x7F show
// as their glyphs and 0x00 as a blank, as on the screen.
std::string plain_text(const Screen& screen);

// `text` made safe to print as one line on a terminal: control characters (C0, DEL and
// C1, which could start escape sequences), line breaks and every byte that is not part of
// well-formed UTF-8 (a raw C1 byte such as 0x9B among them) become '?'.
std::string printable_line(std::string_view text);

}  // namespace quindora
