// The closing effects played when the interactive mode ends: the start screen shaken and
// buried under rubble, then wiped away for the farewell screen.
#pragma once

#include "console/console.h"

namespace quindora {

// Copying cells costs nothing on a modern terminal, so each pass of the shake is shown as
// its own frame and held this long: 20 passes, about half a second in all.
constexpr int kShakePassPauseMs = 25;

// Paints the start screen, shakes it sideways five times, paints it whole again and lays
// the rock-fall panel over its centre panel. Reads no keys.
void shake_screen(Console& con);

// Waits, wipes the screen row by row, waits again and leaves the farewell screen on display
// with the cursor at column 1 of row 24. Reads no keys. Expects the text window to be the
// whole screen, as shake_screen leaves it.
void show_farewell(Console& con);

}  // namespace quindora
