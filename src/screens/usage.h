// The usage screen shown for an incomplete command line or after a failed pass.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace quindora {

constexpr int kUsageRows = 19;
constexpr size_t kUsageBytes = kColumns * kUsageRows * 2 + 1;

// 1,520 (character, attribute) cells, 80 by 19, row by row, and a zero byte behind them.
extern const std::array<uint8_t, kUsageBytes> USAGE;

// The line under the picture, written at column 1 of row 20 in blue on black.
constexpr std::string_view kUsageBanner =
    "Quindorall - encrypts and unencrypts files with a sequence";

// Paints the usage screen over the whole screen, rows 20 to 25 cleared in the current
// colours, and leaves the cursor right behind the banner.
void showusage(Console& con);

}  // namespace quindora
