/*
 * Picks a colour mode from environment values and writes a PC colour as SGR parameters for that
 * mode. A forced mode outranks COLORTERM, which outranks the ending of TERM. The palette entries
 * for the 16 PC colours come from the same search as nearest_palette_entry, run at compile time,
 * so appending a colour only looks its entry up.
 */
#include "terminal/colour_mode.h"

#include <cstdlib>
#include <string_view>

namespace quindora {

namespace {

// ANSI orders red, green and blue the other way round from the PC.
int ansi_order(int colour) {
  // Bits 0 and 2 trade places and bit 1 stays: PC blue 1 becomes 4, and brown 6 becomes 3.
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

constexpr int channel(uint32_t rgb, int shift) {
  return static_cast<int>((rgb >> shift) & 0xFF);
}

// The value of palette entry `n` (16-255) in xterm's table.
constexpr uint32_t palette_value(int n) {
  if (n >= 232) {
    const auto grey = static_cast<uint32_t>(8 + 10 * (n - 232));
    return grey << 16 | grey << 8 | grey;
  }
  // The cube counts in base 6, red first: entry 130 gives i = 114, digits 3, 1, 0, and so
  // 0xAF5F00. The steps are uneven, so they need a table.
  constexpr std::array<uint32_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const int i = n - 16;
  return kLevels[static_cast<size_t>(i / 36)] << 16 | kLevels[static_cast<size_t>(i / 6 % 6)] << 8 |
         kLevels[static_cast<size_t>(i % 6)];
}

// The squared distance orders colours as the true one would, without a root; its largest value, 3
// * 255 * 255, fits an int.
constexpr int distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) {
    const int d = channel(a, shift) - channel(b, shift);
    sum += d * d;
  }
  return sum;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

// Starts at 16 because users may change the entries below it. On a tie the lower entry stays, as
// only a strictly smaller distance replaces it.
constexpr int nearest_entry(uint32_t rgb) {
  int best = 16;
  for (int n = 17; n < 256; ++n)
    if (distance(palette_value(n), rgb) < distance(palette_value(best), rgb)) best = n;
  return best;
}

constexpr std::array<int, 16> palette_entries() {
  std::array<int, 16> entries{};
  for (size_t c = 0; c < entries.size(); ++c) entries[c] = nearest_entry(kPcColourValues[c]);
  return entries;
}

// The entries the 256-colour mode sends for the PC's colours.
constexpr std::array<int, 16> kPaletteEntries = palette_entries();

}  // namespace

ColourMode colour_mode_for(const char* forced, const char* colorterm, const char* term) {
  // A null or unrecognised value falls through to the next source.
  const std::string_view force = forced != nullptr ? forced : "";
  if (force == "16") return ColourMode::kSixteen;
  if (force == "256") return ColourMode::kPalette256;
  if (force == "24bit") return ColourMode::kTrueColour;
  const std::string_view announced = colorterm != nullptr ? colorterm : "";
  if (announced == "truecolor" || announced == "24bit") return ColourMode::kTrueColour;
  const std::string_view name = term != nullptr ? term : "";
  if (ends_with(name, "-256color") || ends_with(name, "-256colour")) return ColourMode::kPalette256;
  return ColourMode::kSixteen;
}

ColourMode colour_mode_from_environment() {
  return colour_mode_for(std::getenv(kColourModeVariable), std::getenv("COLORTERM"),
                         std::getenv("TERM"));
}

bool colours_worth_asking(const char* forced, const char* colorterm, const char* term,
                          int terminfo_colours) {
  const std::string_view force = forced != nullptr ? forced : "";
  if (force == "16" || force == "256" || force == "24bit") return false;
  // Null stands for the forced value, which names no mode by this point; only COLORTERM and TERM
  // can still announce more colours.
  if (colour_mode_for(nullptr, colorterm, term) != ColourMode::kSixteen) return false;
  // The Linux console answers neither question and shows the first as text.
  if (term != nullptr && std::string_view(term) == "linux") return false;
  return terminfo_colours == 8 || terminfo_colours == 16;
}

int nearest_palette_entry(uint32_t rgb) {
  return nearest_entry(rgb);
}

void append_colour_parameters(std::string& out, ColourMode mode, int colour, bool foreground) {
  // Keeps the table lookups below in range: 20 becomes 4.
  colour &= 15;
  switch (mode) {
    // A background drops the bright bit: colour 12 gives 91 as foreground but 41 as background,
    // the same as colour 4.
    case ColourMode::kSixteen:
      // The light colours 8-15 as the bright ones, never as bold.
      append_number(out, (foreground ? ((colour & 8) ? 90 : 30) : 40) + ansi_order(colour & 7));
      return;
    case ColourMode::kPalette256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(out, kPaletteEntries[static_cast<size_t>(colour)]);
      return;
    case ColourMode::kTrueColour: {
      const uint32_t rgb = kPcColourValues[static_cast<size_t>(colour)];
      out += foreground ? "38;2;" : "48;2;";
      append_number(out, channel(rgb, 16));
      out += ';';
      append_number(out, channel(rgb, 8));
      out += ';';
      append_number(out, channel(rgb, 0));
      return;
    }
  }
}

}  // namespace quindora
