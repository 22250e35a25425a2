// The start screen that opens every turn of the interactive mode.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace quindora {

// 2,000 (character, attribute) cells, row by row, and a zero byte behind them.
extern const std::array<uint8_t, 4001> SCREEN;

// Paints the start screen over the whole screen; the window is the whole screen afterwards.
void newscreen(Console& con);

}  // namespace quindora
