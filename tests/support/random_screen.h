// Screens from a fixed-seed generator, the same in a test and in a program it starts.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "console/screen.h"

namespace quindora::testing {

// Runs of one attribute (as real screens have them, so colour changes are neither every
// cell nor never), every code 0-255 possible, and now and then the terminal's own colours.
inline Screen random_screen(uint32_t seed) {
  std::mt19937 gen(seed);
  Screen s;
  size_t i = 0;
  while (i < s.cells.size()) {
    const size_t run = 1 + gen() % 24;
    const uint8_t attr = gen() % 8 == 0
                             ? kStartAttr
                             : attr_of(static_cast<int>(gen() % 16), static_cast<int>(gen() % 8));
    for (size_t k = 0; k < run && i < s.cells.size(); ++k, ++i)
      s.cells[i] = Cell{static_cast<uint8_t>(gen() % 256), attr};
  }
  return s;
}

// The screen as a puttext image: (character, attribute) pairs, row by row.
inline std::vector<uint8_t> image_of(const Screen& s) {
  std::vector<uint8_t> image;
  for (const Cell& c : s.cells) {
    image.push_back(c.ch);
    image.push_back(c.attr);
  }
  return image;
}

}  // namespace quindora::testing
