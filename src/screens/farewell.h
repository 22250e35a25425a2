// The farewell screen: the last picture the program leaves on the terminal.
#pragma once

#include "screens/image.h"

namespace quindora {

extern const FullScreenImage kFarewellImage;

}  // namespace quindora
