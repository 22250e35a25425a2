// Screen images as the screen shows them, for tests that compare whole screens.
#pragma once

#include <string>

#include "console/console.h"
#include "console/screen.h"
#include "screens/image.h"

namespace quindora::testing {

// The frame around the dialog window that the start screen and the farewell screen share:
// a bar over rows 4 and 5 and a post of three columns on either side down to row 20.
inline bool in_panel_frame(int x, int y) {
  const bool bar = (y == 4 || y == 5) && x >= 18 && x <= 63;
  const bool posts = y >= 6 && y <= 20 && ((x >= 18 && x <= 20) || (x >= 61 && x <= 63));
  return bar || posts;
}

// Row `y` of the console's screen as CP437 bytes, columns `from` to `to`.
inline std::string screen_row(const Console& con, int y, int from = 1, int to = kColumns) {
  return row_bytes(con.screen(), y, from, to);
}

// `base` with `image` laid over it, its top-left corner at screen column `left`, row `top`.
template <int Width, int Height>
Screen with_image(const Image<Width, Height>& image, int left = 1, int top = 1, Screen base = {}) {
  for (int y = 1; y <= Height; ++y)
    for (int x = 1; x <= Width; ++x) base.at(left + x - 1, top + y - 1) = image.at(x, y);
  return base;
}

}  // namespace quindora::testing
