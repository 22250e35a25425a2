// Screen images as the screen shows them, for tests that compare whole screens.
#pragma once

#include "console/screen.h"
#include "screens/image.h"

namespace quindora::testing {

// `base` with `image` laid over it, its top-left corner at screen column `left`, row `top`.
template <int Width, int Height>
Screen with_image(const Image<Width, Height>& image, int left = 1, int top = 1, Screen base = {}) {
  for (int y = 1; y <= Height; ++y)
    for (int x = 1; x <= Width; ++x) base.at(left + x - 1, top + y - 1) = image.at(x, y);
  return base;
}

}  // namespace quindora::testing
