/*
 * Holds the start screen as a constant image and paints it on request. Glyphs, ink letters and
 * legend are joined during compilation, so newscreen has only to widen the text window to the
 * whole screen and send the finished cells. The centre panel spans columns 21 to 60 of rows 6 to
 * 20, the rectangle of kDialogWindow, which the rock-fall panel covers later. Moving the panel in
 * the drawing means moving that rectangle too.
 */
#include "screens/start_screen.h"

#include <array>
#include <string_view>

namespace quindora {

namespace {

// The title band with the lettering, the brown frame with its top bar and posts, the
// centre panel with the text block, and the diagonal bands of the field around them.
// Apart from the lettering, the text block, the blanks beside the lettering and the ends
// of the right post, the picture is its own mirror image about its middle.
constexpr std::array<std::u32string_view, kRows> kGlyphs = {
    U"░░░▒▒▒▒▒░░░░░▓▓▓▓▓  ╔═╗  ║ ║ ═╦═ ╔╗ ║ ╦═╗ ╔═╗ ╔═╗ ╔═╗ ║   ║   ▓▓▓▓▓░░░░░▒▒▒▒▒░░░",
    U"▒▒░░░░▒▒▒▒▒░░░░▓▓▓  ║ ║  ║ ║  ║  ║╚╗║ ║ ║ ║ ║ ╠╦╝ ╠═╣ ║   ║   ▓▓▓░░░░▒▒▒▒▒░░░░▒▒",
    U"▒▒▒▒▒░░░░▒▒▒▒▒░░░▓  ╚═╩═ ╚═╝ ═╩═ ║ ╚╝ ╩═╝ ╚═╝ ║╚╗ ║ ║ ╚══ ╚══ ▓░░░▒▒▒▒▒░░░░▒▒▒▒▒",
    U"▒▒▒▒▒▒▒▒░░░░▒▒▒▒▒                                              ▒▒▒▒▒░░░░▒▒▒▒▒▒▒▒",
    U"▒▒▒▒▒▒▒▒▒▒▒░░░░▒▒                                              ▒▒░░░░▒▒▒▒▒▒▒▒▒▒▒",
    U"▒▒▒▒▒▒▒▒▒▒▒▒▒░░░░   ░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░   ░░░░▒▒▒▒▒▒▒▒▒▒▒▒▒",
    U"▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░   ▒░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░▒   ░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    U"▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░   ░▒▒░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░▒▒░   ░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    U"▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░   ░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░   ░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    U"▓▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒   ░░░░░▒▒▒░░░░░░░░░░░░░░░░░░░░░░░░▒▒▒░░░░░   ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▓",
    U"▓▓▓▒▒▒▒▒▒▒▒▒▒▒▒▒▒   ░░░░░▒▒▒▒▒░░░░░░░░░░░░░░░░░░░░▒▒▒▒▒░░░░░   ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▓▓▓",
    U"▓▓▓▓▓▒▒▒▒▒▒▒▒▒▒▒▒   ░░░░░▒▒▒░░▒▒░░░░░░░░░░░░░░░░▒▒░░▒▒▒░░░░░   ▒▒▒▒▒▒▒▒▒▒▒▒▓▓▓▓▓",
    U"▓▓▓▓▓▓▒▒▒▒▒▒▒▒▒▒▒   ▒░░░░▒▒▒░░░░▒░ Hit [ESC]  ░▒░░░░▒▒▒░░░░▒   ▒▒▒▒▒▒▒▒▒▒▒▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▒▒▒▒▒▒▒▒▒   ▒░░░░▒▒▒░░░░░░  to exit,  ░░░░░░▒▒▒░░░░▒   ▒▒▒▒▒▒▒▒▒▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▒▒▒▒▒▒▒▒   ▒▒░░░▒▒▒░░░░░░ Any other  ░░░░░░▒▒▒░░░▒▒   ▒▒▒▒▒▒▒▒▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒▒▒   ▒▒░░░▒▒▒░░░░░░  to go on. ░░░░░░▒▒▒░░░▒▒   ▒▒▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒▒   ▒▒▒░░▒▒▒░░░░░░░░░░░░░░░░░░░░░░░░▒▒▒░░▒▒▒   ▒▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒   ▒▒▒░░▒▒▒░░░▒▒░░░░░░░░░░░░░░▒▒░░░▒▒▒░░▒▒▒   ▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒   ▒▒▒░░░░░▒▒▒░░░░░░░░░░░░░░░░░░▒▒▒░░░░░▒▒▒   ▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒   ░░░░▒▒▒▒░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░▒▒▒▒░░░░   ▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░░░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░░░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓▓▓▓░░░░░▒▒▒▒▒▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒▒▒▒▒▒░░░░░▓▓▓▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓▓▓▓░░░░░▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒░░░░░▓▓▓▓▓▓▓▓▓",
    U"▓▓▓▓▓▓░░░░░▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒░░░░░▓▓▓▓▓▓",
    U"▓▓▓░░░░░▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒░░░░░▓▓▓",
};

// Lower case inks are on black, upper case ones on the frame's brown.
constexpr Ink kLegend[] = {
    {'b', attr_of(kBlue, kBlack)},      {'m', attr_of(kMagenta, kBlack)},
    {'d', attr_of(kDarkGrey, kBlack)},  {'n', attr_of(kBrown, kBlack)},
    {'c', attr_of(kCyan, kBlack)},      {'r', attr_of(kRed, kBlack)},
    {'l', attr_of(kLightBlue, kBlack)}, {'B', attr_of(kBlue, kBrown)},
    {'M', attr_of(kMagenta, kBrown)},   {'R', attr_of(kRed, kBrown)},
};

// The upper case letters stand under blanks only, so just their brown background is seen: the bar
// in rows 4 and 5, columns 18 to 63, and the posts in columns 18 to 20 and 61 to 63 of rows 6 to
// 20. Whether a post cell says B, M or R makes no visible difference, but a lower case letter
// there would punch a black hole into the frame. Elsewhere the foreground counts: in row 13 the H
// of the key hint is at column 36, over an m, and so appears in magenta on black.
constexpr std::array<std::string_view, kRows> kInks = {
    "bbbmmmmmmmmmmddddddllllllllllllllllllllllllllllllllllllllllllldddddmmmmmmmmmmbbb",
    "bbbbbbmmmmmmmmmddddllllllllllllllllllllllllllllllllllllllllllldddmmmmmmmmmbbbbbb",
    "bbbbbbbbbmmmmmmmmddllllllllllllllllllllllllllllllllllllllllllldmmmmmmmmbbbbbbbbb",
    "bbbbbbbbbbbbmmmmmMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMmmmmmbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbmmMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMmmbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBmmddddddddddddddddddddddddddddddddddddmmMMMbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBmmmmddddddddddddddddddddddddddddddddmmmmMMMbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbmmmmmddddddddddddddddddddddddddddmmmmmbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbmmnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnmmbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnmmmddddddddddddddddddmmmnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnmmmmmddddddddddddddmmmmmnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnbbmmmnnnnnnnnnnnnnnmmmbbnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnbbbbmnnmmmmmmmmmmmnmbbbbnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnbbbbbnnnmmmmmmmmmmnbbbbbnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnbbbbbnnmmmmmmmmmmmnbbbbbnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnbbbbbnnnmmmmmmmmmmnbbbbbnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnbbrrrrrccccccccccrrrrrbbnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbbbnnnrrrrrccccccccccccccrrrrrnnnbbbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBbbbrrrrrrrrccccccccccccccccccrrrrrrrrbbbBBBbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbBBBrrrrrrrrccccccccccccccccccccccccrrrrrrrrRRRbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbrrrrrrrrrrccccccccccccccccccccccccccccccrrrrrrrrrrbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbrrrrrrrrrrccccccccccccccccccccccccccccccccccccrrrrrrrrrrbbbbbbbbbbbb",
    "bbbbbbbbbrrrrrrrrrrccccccccccccccccccccccccccccccccccccccccccrrrrrrrrrrbbbbbbbbb",
    "bbbbbbrrrrrrrrrrccccccccccccccccccccccccccccccccccccccccccccccccrrrrrrrrrrbbbbbb",
    "bbbrrrrrrrrrrccccccccccccccccccccccccccccccccccccccccccccccccccccccrrrrrrrrrrbbb",
};

}  // namespace

// The finished image takes 80 x 25 x 2 = 4000 bytes, a character and an attribute for each cell,
// and one zero byte behind them. The shake moves cells on the screen and leaves this copy
// untouched, which is why a later repaint can bring back the whole picture.
constexpr FullScreenImage kStartScreenImage = picture<kColumns, kRows>(kGlyphs, kInks, kLegend);

// shake_it calls this before and after its passes. The second call is needed because shifting
// loses the edges: a pass to the left overwrites column 1 and leaves column 80 standing, and the
// passes back to the right cannot recover what was overwritten.
void newscreen(Console& con) {
  // The dialog's smaller window may still be in force here. Widening it matters to the callers as
  // well, since bye_bye later relies on the whole-screen window that shake_it leaves behind.
  con.window(1, 1, kColumns, kRows);
  // Placed at 1, 1, the image reaches column 80 of row 25 and replaces each cell, so the screen
  // needs no clearing first.
  put_image(con, 1, 1, kStartScreenImage);
}

}  // namespace quindora
