// Readable ASCII stand-ins for the PC character set, for terminals whose locale is not
// UTF-8: each code keeps its one cell, so the layout of every screen stays exact.
#pragma once

#include <cstdint>

namespace quindora {

// The ASCII character shown for `code`: itself for 0x20-0x7E, a blank for 0x00 and the
// blank 0xFF, '.', ':' and '#' for the three shades, '-', '|' and '+' for box lines, the
// base letter for an accented one, and a look-alike for the rest.
char ascii_stand_in(uint8_t code);

}  // namespace quindora
