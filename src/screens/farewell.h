// The farewell screen: the last picture the program leaves on the terminal.
#pragma once

#include <array>
#include <cstdint>

namespace quindora {

// 2,000 (character, attribute) cells, row by row, and a zero byte behind them.
extern const std::array<uint8_t, 4001> BYE_BYE;

}  // namespace quindora
