/*
 * Shows how the command line is to be written, as a constant picture of 19 rows with a banner line
 * beneath it. The picture is put together from glyphs, ink letters and a legend during
 * compilation. showusage then resets the window, clears the screen, paints the picture and writes
 * the banner, in that order, because each step relies on the one before.
 */
#include "screens/usage.h"

#include <array>
#include <string_view>

namespace quindora {

namespace {

// A shaded oval of concentric bands round a brown plate that carries six text bands,
// framed and laddered in red and cyan. Apart from the text bands and the one blank in
// yellow on the lower left ladder, the picture is its own mirror image about row 10 and
// about column 41.
constexpr std::array<std::u32string_view, kUsageRows> kGlyphs = {
    U"▓▒░░░░▒▒▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓▒▒░░░░▒",
    U"▒░░░▒▒▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▒▒░░░",
    U"░░▒▒▓▓░░░░░░░░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░░░░░░░░▓▓▒▒░",
    U"░▒▓▓░░░░░░░░▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒░░░░░░░░▓▓▒",
    U"▒▓░░░░░░░░▒▒▓▓▓▓ ╒═════════════════════════════════════════════╕ ▓▓▓▓▒▒░░░░░░░░▓",
    U"▓░░░░░░░▒▒▓▓ ╒═╤═╡ Quindorall Usage With Command Line Aguments ╞═╤═╕ ▓▓▒▒░░░░░░░",
    U"░░░░░░▒▒▓▓ ╒═╡☼│ ╘═════════════════════════════════════════════╛ │☼╞═╕ ▓▓▒▒░░░░░",
    U"░░░░░▒▓▓ ╒═╡☼│☼│  => To encrypt a file with Quindorall:          │☼│☼╞═╕ ▓▓▒░░░░",
    U"░░░░▒▓▓▓ │☼│☼│☼│  quindora/e  sourcefile  destination  password  │☼│☼│☼│ ▓▓▓▒░░░",
    U"░░░░▒▓▓▓ │☼│☼│☼╞═════════════════════════════════════════════════╡☼│☼│☼│ ▓▓▓▒░░░",
    U"░░░░▒▓▓▓ │☼│☼│☼│  => To unencrypt an encrypted Quindorall file:  │☼│☼│☼│ ▓▓▓▒░░░",
    U"░░░░░▒▓▓ ╘═╡☼│☼│  quindora/u  sourcefile  destination  password  │☼│☼╞═╛ ▓▓▒░░░░",
    U"░░░░░░▒▒▓▓ ╘═╡☼│ ╒═════════════════════════════════════════════╕ │☼╞═╛ ▓▓▒▒░░░░░",
    U"▓░░░░░░░▒▒▓▓ ╘═╧═╡ Omit arguments to use interactive interface ╞═╧═╛ ▓▓▒▒░░░░░░░",
    U"▒▓░░░░░░░░▒▒▓▓▓▓ ╘═════════════════════════════════════════════╛ ▓▓▓▓▒▒░░░░░░░░▓",
    U"░▒▓▓░░░░░░░░▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒░░░░░░░░▓▓▒",
    U"░░▒▒▓▓░░░░░░░░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░░░░░░░░▓▓▒▒░",
    U"▒░░░▒▒▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▒▒░░░",
    U"▓▒░░░░▒▒▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓▒▒░░░░▒",
};

// A letter's meaning does not carry over from the other screens: c is red on light grey here but
// cyan on black on the start screen. The text bands use t for the title, h for the explanations, c
// for the command lines and o for the closing hint.
constexpr Ink kLegend[] = {
    {'L', attr_of(kLightBlue, kBlue)},  {'K', attr_of(kBlack, kBlue)},
    {'b', attr_of(kBlue, kBlack)},      {'n', attr_of(kBrown, kBlack)},
    {'G', attr_of(kLightGrey, kBrown)}, {'R', attr_of(kRed, kBrown)},
    {'C', attr_of(kCyan, kBrown)},      {'Y', attr_of(kYellow, kBrown)},
    {'t', attr_of(kWhite, kRed)},       {'h', attr_of(kBlue, kCyan)},
    {'c', attr_of(kRed, kLightGrey)},   {'o', attr_of(kYellow, kRed)},
};

// The text bands have coloured backgrounds, so their letters must run on under the blanks too. In
// row 8 the h run goes from column 18 to 64 although the text starts at column 19; a gap in it
// would break the cyan stripe. The single Y, in row 13 at column 17, lies over a blank, so only
// its brown background shows.
constexpr std::array<std::string_view, kUsageRows> kInks = {
    "LLLLKKKKKKKKbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbKKKKKKKKLLL",
    "LLKKKKKKbbbbbbbbnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnbbbbbbbbKKKKKKL",
    "LKKKKKbbbbbbnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnbbbbbbKKKKK",
    "KKKKbbbbbbnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnbbbbbbKKK",
    "KKbbbbbbnnnnnnnnGRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRGnnnnnnnnbbbbbbK",
    "KbbbbbnnnnnnGRRRRRtttttttttttttttttttttttttttttttttttttttttttttRRRRRGnnnnnnbbbbb",
    "bbbbbnnnnnGRRRCRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRCRRRGnnnnnbbbb",
    "bbbbnnnnGRRRCRCRRhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhRRCRCRRRGnnnnbbb",
    "bbbnnnnnGRCRCRCRRcccccccccccccccccccccccccccccccccccccccccccccccRRCRCRCRGnnnnnbb",
    "bbbnnnnnGRCRCRCRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRCRCRCRGnnnnnbb",
    "bbbnnnnnGRCRCRCRRhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhRRCRCRCRGnnnnnbb",
    "bbbbnnnnGRRRCRCRRcccccccccccccccccccccccccccccccccccccccccccccccRRCRCRRRGnnnnbbb",
    "bbbbbnnnnnGRRRCRYRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRCRRRGnnnnnbbbb",
    "KbbbbbnnnnnnGRRRRRoooooooooooooooooooooooooooooooooooooooooooooRRRRRGnnnnnnbbbbb",
    "KKbbbbbbnnnnnnnnGRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRGnnnnnnnnbbbbbbK",
    "KKKKbbbbbbnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnbbbbbbKKK",
    "LKKKKKbbbbbbnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnbbbbbbKKKKK",
    "LLKKKKKKbbbbbbbbnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnbbbbbbbbKKKKKKL",
    "LLLLKKKKKKKKbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbKKKKKKKKLLL",
};

}  // namespace

// The size is part of an Image's type, so the height given here has to agree with UsageImage in
// the header. Nineteen rows make 80 x 19 x 2 + 1 = 3041 bytes.
constexpr UsageImage kUsageImage = picture<kColumns, kUsageRows>(kGlyphs, kInks, kLegend);

void showusage(Console& con) {
  // With the whole screen as the window, the clearing reaches all 25 rows and the cursor position
  // below counts from the screen's own corner.
  con.window(1, 1, kColumns, kRows);
  // The picture ends at row 19, so earlier text in rows 20 to 25 would otherwise remain. Clearing
  // after the painting would wipe the picture as well.
  con.clrscr();
  put_image(con, 1, 1, kUsageImage);
  // This is row 19 + 1 = 20, directly under the picture, and it follows the picture if kUsageRows
  // changes.
  con.gotoxy(1, kUsageRows + 1);
  // The banner's 58 characters fit into the 80 columns without wrapping, so the cursor ends up at
  // column 59 of the same row.
  highlight(con, kUsageBanner, kBlue, kBlack);
}

}  // namespace quindora
