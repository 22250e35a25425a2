// The start screen that opens every turn of the interactive mode.
#pragma once

#include "console/console.h"
#include "screens/image.h"

namespace quindora {

extern const FullScreenImage kStartScreenImage;

// Paints the start screen over the whole screen; the window is the whole screen afterwards.
void draw_start_screen(Console& con);

}  // namespace quindora
