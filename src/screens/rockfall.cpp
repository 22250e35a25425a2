/*
 * Prepares the rubble that shake_it lays over the start screen after its final repaint. The glyphs
 * are the same light shade in each cell, so the patches come from the ink letters alone, and
 * reshaping the rubble means editing kInks only. Both tables take their row count from
 * kDialogWindow, 20 - 6 + 1 = 15, and must be redrawn if that rectangle changes size.
 */
#include "screens/rockfall.h"

#include <array>
#include <string_view>

namespace quindora {

namespace {

// Light shades on black everywhere; the inks make irregular patches of rubble.
// clang-format off
constexpr std::array<std::u32string_view, kDialogWindow.height()> kGlyphs = {
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
};
// clang-format on

constexpr Ink kLegend[] = {
    {'b', attr_of(kBlue, kBlack)},
    {'m', attr_of(kMagenta, kBlack)},
    {'r', attr_of(kRed, kBlack)},
    {'d', attr_of(kDarkGrey, kBlack)},
};

// clang-format off
constexpr std::array<std::string_view, kDialogWindow.height()> kInks = {
    "bbbbbbbbbbmmbbbbbbbbmmmmmmmmmbbbbbbbbbmm",
    "mmbbbbbbbmmmrrrrrrmmmbbbmmmmmmmbbbbbbmmm",
    "mmmrrrrrmmmmrrrrbbbbbbbmmmmmmmmmmbbbmmmm",
    "mmmmrrrmmmmmmmrrrrbbbbrrmmmmmmmmmmrrrrmm",
    "bbbbmmmmmmmbbbbbbmmrrrrrrmmmmmmbbbbrrrrm",
    "bbbdrrrbbbmmmbbbbbbbrrbbbbmmmmbbbbbbrrrm",
    "bbrrrrbbbbbbrbbbbbrrbbbbbbmmmmmmmrrrrrmm",
    "ddrrrbbbbbbrrrrrmmdbbbbbbbbbmmmdbbbbmmmd",
    "bbbrrrrbbbddrrrmmmmmbbbbbbbmmmbbbbbbbmmm",
    "bbbbbmmmmbbbbmmmmmmddbbbbbdrrrrrrdmmmmmm",
    "bbbbbmmbbbbbbbrrrrrmmmmmdrrrrrrrrrrmmmmd",
    "mmmmmmmbbbbbbrrrrrrrmmmmmmrrrrrrrrrrrbbb",
    "mmmmmmmmbbbbbbrrrrrbbbbbbbbrrrrrrrrbbbbb",
    "mmmbbbbbbbbbddbbbbbbbbbbbbbbbmmmbbbbbbbb",
    "rrbbbbbbbbbbbmmmmmmmmmmmmmmmmmmmmmbbbrrr",
};
// clang-format on

}  // namespace

// Width and height come from the dialog window, 60 - 21 + 1 = 40 columns by 15 rows, just as in
// RockfallImage. Painted at the window's top-left corner, the panel therefore ends at column 60 of
// row 20 and leaves the frame's posts beside it uncovered.
constexpr RockfallImage kRockfallImage =
    picture<kDialogWindow.width(), kDialogWindow.height()>(kGlyphs, kInks, kLegend);

}  // namespace quindora
