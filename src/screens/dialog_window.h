// The dialog window: the text window in which the request dialog and the interactive pass
// write. It covers exactly the start screen's centre panel, and the rock-fall panel and
// the farewell screen's panel lie over the same rectangle.
#pragma once

#include "console/console.h"

namespace quindora {

constexpr Rect kDialogWindow{21, 6, 60, 20};

}  // namespace quindora
