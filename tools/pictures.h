// The README's pictures: the program's own screens, run through the headless console and
// written as SVG, so that they always show what the code paints.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"
#include "svg_screen.h"

namespace quindora {

struct ScreenPicture {
  std::string file;  // name under doc/images, e.g. "start-screen.svg"
  Screen screen;
  SvgOptions options;  // its title says what the picture shows; the cursor where it stood
};

// Every picture, in the order a user meets the screens. Empty, with `error` set, when a
// road did not end the way the picture needs.
std::vector<ScreenPicture> program_pictures(std::string& error);

}  // namespace quindora
