// The usage screen shown for an incomplete command line or after a failed pass.
#pragma once

#include <string_view>

#include "console/console.h"
#include "screens/image.h"

namespace quindora {

// The picture covers rows 1 to 19; the banner goes under it.
constexpr int kUsageRows = 19;

using UsageImage = Image<kColumns, kUsageRows>;

extern const UsageImage kUsageImage;

// The line under the picture, written at column 1 of row 20 in blue on black.
constexpr std::string_view kUsageBanner =
    "Quindorall - encrypts and unencrypts files with a sequence";

// Paints the usage screen over the whole screen, rows 20 to 25 cleared in the current
// colours, and leaves the cursor right behind the banner.
void show_usage(Console& con);

}  // namespace quindora
