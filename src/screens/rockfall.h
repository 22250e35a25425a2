// The rock-fall panel: rubble that covers the centre of the start screen once it has been
// shaken, over the rectangle of the dialog window.
#pragma once

#include <array>
#include <cstdint>

namespace quindora {

constexpr int kRockfallColumns = 40;
constexpr int kRockfallRows = 15;

// Where the panel goes on the screen: the dialog window's rectangle.
constexpr int kRockfallLeft = 21;
constexpr int kRockfallTop = 6;
constexpr int kRockfallRight = kRockfallLeft + kRockfallColumns - 1;
constexpr int kRockfallBottom = kRockfallTop + kRockfallRows - 1;

// 600 (character, attribute) cells, row by row, and a zero byte behind them.
extern const std::array<uint8_t, kRockfallColumns * kRockfallRows * 2 + 1> ROCKFALL;

}  // namespace quindora
