#include "terminal/ascii_fallback.h"

#include <string_view>

namespace quindora {

namespace {

// Codes 0x00-0x1F: faces, suits, notes, arrows and triangles.
constexpr std::string_view kLow = " oO****o#o#mfdd*><|!PS_|^v><L-^v";

// Codes 0x80-0xFF, sixteen a line.
constexpr std::string_view kHigh =
    "CueaaaaceeeiiiAA"   // 0x80 accented letters
    "EaAooouuyOUcLYPf"   // 0x90 letters and currency
    "aiounNao?--//!<>"   // 0xA0 letters, fractions, quotes
    ".:#|++++++|+++++"   // 0xB0 shades and box lines
    "++++-++++++++-++"   // 0xC0 box lines
    "+++++++++++#####"   // 0xD0 box lines and blocks
    "aBGpSsutFOOd8fen"   // 0xE0 Greek letters and signs
    "=+><||/~o..vn2# ";  // 0xF0 signs, a square and the blank

static_assert(kLow.size() == 0x20 && kHigh.size() == 0x80);

}  // namespace

char ascii_stand_in(uint8_t code) {
  if (code < 0x20) return kLow[code];
  if (code == 0x7F) return '^';  // the house
  if (code < 0x80) return static_cast<char>(code);
  return kHigh[code - 0x80u];
}

}  // namespace quindora
