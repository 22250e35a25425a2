// The rock-fall panel: rubble that covers the centre of the start screen once it has been
// shaken, over the rectangle of the dialog window.
#pragma once

#include "screens/dialog_window.h"
#include "screens/image.h"

namespace quindora {

using RockfallImage = Image<kDialogWindow.width(), kDialogWindow.height()>;

extern const RockfallImage kRockfallImage;

}  // namespace quindora
