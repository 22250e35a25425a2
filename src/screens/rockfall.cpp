#include "screens/rockfall.h"

#include <string_view>

#include "console/screen.h"

namespace quindora {

namespace {

// The text colour of every cell, one digit per cell, in groups of ten columns. Every cell is
// a light shade on black; the colours make the patches of rubble.
constexpr std::array<std::string_view, kRockfallRows> kRubbleColours = {
    "1111111111 5511111111 5555555551 1111111155",  //
    "5511111115 5544444455 5111555555 5111111555",  //
    "5554444455 5544441111 1115555555 5551115555",  //
    "5555444555 5555444411 1144555555 5555444455",  //
    "1111555555 5111111554 4444455555 5111144445",  //
    "1118444111 5551111111 4411115555 1111114445",  //
    "1144441111 1141111144 1111115555 5554444455",  //
    "8844411111 1444445581 1111111155 5811115558",  //
    "1114444111 8844455555 1111111555 1111111555",  //
    "1111155551 1115555558 8111118444 4448555555",  //
    "1111155111 1111444445 5555844444 4444455558",  //
    "5555555111 1114444444 5555554444 4444444111",  //
    "5555555511 1111444441 1111111444 4444411111",  //
    "5551111111 1188111111 1111111115 5511111111",  //
    "4411111111 1115555555 5555555555 5555111444",  //
};

constexpr uint8_t kLightShade = 0xB0;

constexpr bool is_rubble_colour(char digit) {
  return digit == '1' || digit == '4' || digit == '5' || digit == '8';
}

// Every row holds 40 colour digits, and nothing but digits and group blanks.
constexpr bool rows_well_formed() {
  for (std::string_view row : kRubbleColours) {
    int cells = 0;
    for (char c : row) {
      if (is_rubble_colour(c))
        ++cells;
      else if (c != ' ')
        return false;
    }
    if (cells != kRockfallColumns) return false;
  }
  return true;
}
static_assert(rows_well_formed());

constexpr std::array<uint8_t, kRockfallColumns * kRockfallRows * 2 + 1> build_rockfall() {
  std::array<uint8_t, kRockfallColumns * kRockfallRows * 2 + 1> image{};
  size_t i = 0;
  for (std::string_view row : kRubbleColours) {
    for (char c : row) {
      if (c == ' ') continue;
      image[i++] = kLightShade;
      image[i++] = attr_of(c - '0', kBlack);
    }
  }
  return image;  // the byte behind the cells stays zero
}

}  // namespace

constexpr std::array<uint8_t, kRockfallColumns* kRockfallRows* 2 + 1> ROCKFALL = build_rockfall();

}  // namespace quindora
