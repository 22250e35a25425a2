// How the PC's 16 colours reach the terminal. A terminal's own 16-colour palette is its
// user's choice (xterm paints "yellow", the slot brown goes to, as olive); with 24-bit or
// 256-colour SGR the PC's own values show wherever the terminal can take them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quindora {

enum class ColourMode {
  kSixteen,     // SGR 30-37, 90-97 and 40-47: the terminal's palette
  kPalette256,  // SGR 38;5;n and 48;5;n: the nearest entries of xterm's 256 colours
  kTrueColour,  // SGR 38;2;r;g;b and 48;2;r;g;b: the PC's values exactly
};

// The variable that forces a mode: "16", "256" or "24bit".
inline constexpr const char* kColourModeVariable = "QUINDORA_COLOURS";

// What the environment tells of the terminal's colours; each value may be null (unset).
// Many terminals name themselves in a variable of their own, which reaches the program
// whatever TERM says (Debian's xterm sets TERM=xterm, whose entry gives 8 colours).
struct ColourEnvironment {
  const char* forced = nullptr;           // QUINDORA_COLOURS
  const char* colorterm = nullptr;        // COLORTERM
  const char* term = nullptr;             // TERM
  const char* xterm_version = nullptr;    // XTERM_VERSION: xterm, 256 colours
  const char* vte_version = nullptr;      // VTE_VERSION: GNOME Terminal and its kin
  const char* kitty_window_id = nullptr;  // KITTY_WINDOW_ID
  const char* wt_session = nullptr;       // WT_SESSION: Windows Terminal
  const char* term_program = nullptr;     // TERM_PROGRAM: iTerm2, WezTerm, VS Code, ...
  const char* screen_session = nullptr;   // STY: inside GNU screen

  // The values of the process's own environment.
  static ColourEnvironment of_process();
};

// The mode for this environment: the forced one when it names a mode; inside GNU screen
// (STY set, TERM "screen..."), which passes on neither 24-bit nor, under a TERM without
// 256 colours, palette colours, 256 colours for a 256-colour TERM and 16 otherwise;
// elsewhere the most that any of these says: 24-bit when COLORTERM is "truecolor" or
// "24bit", 256 colours when TERM names a 256-colour terminal ("xterm-256color",
// "tmux-256color", ...), and what the terminal that names itself shows (xterm 256, VTE
// from 0.36, kitty, Windows Terminal and the known TERM_PROGRAMs 24-bit); 16 otherwise.
ColourMode colour_mode_for(const ColourEnvironment& environment);
// The same for the three variables alone.
ColourMode colour_mode_for(const char* forced, const char* colorterm, const char* term);
// The same, read from the process's environment.
ColourMode colour_mode_from_environment();

// True when the terminal is worth asking which colours it shows (terminal/colour_query.h):
// nothing forces a mode, and neither COLORTERM nor TERM announces more than 16 colours
// (a terminal that names itself is still asked: its answer may say more), it is no GNU
// screen, which could not show more, and its terminfo entry gives 8 or 16
// (`terminfo_colours`, terminal/terminfo_colours.h), as Debian's "xterm" does; not the
// Linux console, which knows no such question.
bool colours_worth_asking(const ColourEnvironment& environment, int terminfo_colours);
bool colours_worth_asking(const char* forced, const char* colorterm, const char* term,
                          int terminfo_colours);

// The PC's colours 0-15 as 0xRRGGBB, as a VGA card shows them.
inline constexpr std::array<uint32_t, 16> kPcColourValues = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The entry of xterm's 256-colour palette (16-255: the colour cube and the grey ramp,
// which terminals keep fixed) nearest to `rgb`.
int nearest_palette_entry(uint32_t rgb);

// Appends the SGR parameters (without ESC [ and m) that set PC colour `colour` as the
// foreground or the background.
void append_colour_parameters(std::string& out, ColourMode mode, int colour, bool foreground);

}  // namespace quindora
