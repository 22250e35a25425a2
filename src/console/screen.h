// The 80x25 text screen held in memory: the one true picture of what the user sees.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quindora {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// The colour numbers of the PC text console.
enum Colour : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// The console never blinks, so bit 7 of an attribute is free: it marks the terminal's own
// default colours, the attribute the console starts with. The low bits read as light grey
// on black, which is what a PC console shows in that place.
constexpr uint8_t kTerminalDefaultBit = 0x80;
constexpr uint8_t kStartAttr = kTerminalDefaultBit | kLightGrey;

constexpr uint8_t attr_of(int fore, int back) {
  return static_cast<uint8_t>(((back & 7) << 4) | (fore & 15));
}

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kStartAttr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Cells in reading order; at(x, y) takes 1-based screen coordinates, column first.
struct Screen {
  std::array<Cell, kColumns * kRows> cells{};

  Cell& at(int x, int y) { return cells[static_cast<size_t>((y - 1) * kColumns + (x - 1))]; }
  const Cell& at(int x, int y) const {
    return cells[static_cast<size_t>((y - 1) * kColumns + (x - 1))];
  }
  friend bool operator==(const Screen&, const Screen&) = default;
};

// What a frame shows: the cells and where the cursor stands (screen coordinates).
struct Frame {
  const Screen& screen;
  int cursor_x;
  int cursor_y;
};

// The characters of one screen row as CP437 bytes, columns from..to (1-based, inclusive).
std::string row_bytes(const Screen& s, int y, int from = 1, int to = kColumns);

}  // namespace quindora
