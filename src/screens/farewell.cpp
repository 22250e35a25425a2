/*
 * Builds the last screen during compilation from three tables matched by position: a line of
 * glyphs and a line of ink letters for each of the 25 rows, and a legend that turns a letter into
 * a colour attribute. picture joins them into one constant image, so showing the screen needs no
 * work beyond handing over its cells. bye_bye paints it from column 1 of row 1 once its wipe has
 * passed over all the rows. A glyph moved in one table needs its ink moved in the other, or the
 * colours slip off the drawing.
 */
#include "screens/farewell.h"

#include <array>
#include <string_view>

namespace quindora {

namespace {

// The start screen's geometry once more: a field of light shades with streaks of blanks
// from the corners, the frame's top bar and posts, and the panel with the farewell logo
// (a bracket frame round a box that holds a face and the maker's name), the parting
// couplet and the reminder.
constexpr std::array<std::u32string_view, kRows> kGlyphs = {
    U"░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ░░░░░░░",
    U"░░░░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ░░░░░░░░░░",
    U"░░░░░░░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░  ░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░  ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░  ░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░                                        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░                                        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [~~~~~~~~~~~~~~~~~~~~~~~]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [  /~ ~ ~ ~ ~ ~ ~ ~ ~\\  ]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [ |  /_~~~_\\  VOS     | ]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [ | |[■]^[■]|   KEL   | ]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [ |  \\ \\_/ /      LARD| ]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [ | /~~~~~~~\\ Software| ]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [  \\_ _ _ _ _|_ _ _ _/  ]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░       [_______________________]        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░                                        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░     Sealed from every prying eye,      ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░     so rest easy now. Goodbye!         ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░    Did you remember your password?     ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░░░                                        ░░░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ░░░░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ░░░░░░░░░░░░░░░",
    U"░░░░░░░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ░░░░░░░░░░░░",
    U"░░░░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ░░░░░░░░░",
    U"░░░░░░   ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ░░░░░░",
};

// The letters have meaning in this drawing only; the other screens keep legends of their own. All
// eight inks have a black background, so a blank looks the same under any of them, and a letter
// shows only where its glyph has something to draw.
constexpr Ink kLegend[] = {
    {'b', attr_of(kBlue, kBlack)},     {'w', attr_of(kWhite, kBlack)},
    {'d', attr_of(kDarkGrey, kBlack)}, {'g', attr_of(kLightGrey, kBlack)},
    {'e', attr_of(kGreen, kBlack)},    {'n', attr_of(kBrown, kBlack)},
    {'m', attr_of(kMagenta, kBlack)},  {'l', attr_of(kLightBlue, kBlack)},
};

// The frame exists in this table alone: its bar and posts use the same light shade as the field,
// and only the change from b to d at columns 18 and 64 sets them apart. In row 19 the e run covers
// columns 25 to 55, exactly the 31 characters of the reminder. The two g in row 7 lie over blanks
// and don't show. When lining the tables up by eye, count each escaped backslash among the glyphs
// as one cell: row 12 has two, so the glyphs behind them stand two places further right in the
// source than their inks.
constexpr std::array<std::string_view, kRows> kInks = {
    "bbbbbbwwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwwwbbbbbbb",
    "bbbbbbbbbwwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwwwbbbbbbbbbb",
    "bbbbbbbbbbbbwwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwwbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbwwddddddddddddddddddddddddddddddddddddddddddddddwwbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbdddddddddddddddddddddddddddddddddddddggdddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddnnnnnnnnnnnnnnnnnnnnnnnnndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddnddmmdmdmdmdmdmdmdmdmmddndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddndmddgggggggddllldddddmdndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddndmdgglggglggdddllldddmdndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddndmddgdgggdgddddddllllmdndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddndmdgggggggggdllllllllmdndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddnddmmdmdmdmdmgmdmdmdmmddndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddnnnnnnnnnnnnnnnnnnnnnnnnndddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbdddddddeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbddddddddddddddddddddddddddddddddddddddddddddddbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
};

}  // namespace

// The extern declaration in the header gives this constant external linkage. Without that include
// a constexpr variable at namespace scope would stay private to its source file, and bye_bye could
// not link against it. The image has static storage and is never changed, so its bytes stay valid
// for as long as the program runs.
constexpr FullScreenImage kFarewellImage = picture<kColumns, kRows>(kGlyphs, kInks, kLegend);

}  // namespace quindora
