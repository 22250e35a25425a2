// The keys as the PC keyboard names them: one vocabulary for the decoder, the console,
// the field editor, the dialog and the tests.
//
// A key with a character code is that code, 1..255. A key without one is kExtendedKey plus
// its PC scan code; the console's getch hands such a key out as 0, then the scan code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace quindora {

constexpr int kExtendedKey = 256;

constexpr int extended_key(int scan_code) {
  return kExtendedKey + scan_code;
}
constexpr bool is_extended_key(int key) {
  return key >= kExtendedKey;
}
constexpr int scan_code_of(int key) {
  return key - kExtendedKey;
}

// A character typed that the PC set has no code for (the euro sign, an emoji): a key of
// its own, so that a field can ring the bell for it, but one that getch never hands out.
constexpr int kUncodedCharacter = -1;

// Keys with a character code that the program acts on.
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kEnter = 13;
constexpr int kEscape = 27;

// The keys without a character code, as a device reports them: kExtendedKey plus the PC
// scan code.
namespace key {
constexpr int kCtrlAt = extended_key(3);  // Ctrl-@ (Ctrl-Space), the key that sends byte 0
constexpr int kBackTab = extended_key(15);
constexpr int kUp = extended_key(72), kDown = extended_key(80);
constexpr int kLeft = extended_key(75), kRight = extended_key(77);
constexpr int kHome = extended_key(71), kEnd = extended_key(79);
constexpr int kPgUp = extended_key(73), kPgDn = extended_key(81);
constexpr int kInsert = extended_key(82), kDelete = extended_key(83);

// Function key `n`, 1 to 12: scan codes 59 to 68, then 133 and 134.
constexpr int function(int n) {
  return extended_key(n <= 10 ? 58 + n : 122 + n);
}

// Shift, Ctrl and Alt as held with another key.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// A key and the codes the PC gives it with Ctrl and with Alt.
struct ModifiedCodes {
  int key;
  int ctrl;
  int alt;
};

// What the PC reports for a key without a character code pressed with `held`: its own code
// for Ctrl or Alt with a cursor, editing or function key, and for Shift with a function
// key; Shift with a cursor or editing key is the key itself. Alt counts before Ctrl and
// Ctrl before Shift, as in the PC's keyboard routine. A key the PC has no such code for
// stays as it is.
constexpr int with_modifiers(int key, Modifiers held) {
  // The cursor and editing keys, each with the codes it has with Ctrl and with Alt.
  constexpr ModifiedCodes kBlock[] = {
      {kUp, extended_key(141), extended_key(152)},
      {kDown, extended_key(145), extended_key(160)},
      {kLeft, extended_key(115), extended_key(155)},
      {kRight, extended_key(116), extended_key(157)},
      {kHome, extended_key(119), extended_key(151)},
      {kEnd, extended_key(117), extended_key(159)},
      {kPgUp, extended_key(132), extended_key(153)},
      {kPgDn, extended_key(118), extended_key(161)},
      {kInsert, extended_key(146), extended_key(162)},
      {kDelete, extended_key(147), extended_key(163)},
  };
  const auto* block = std::find_if(std::begin(kBlock), std::end(kBlock),
                                   [key](const auto& k) { return k.key == key; });
  if (block != std::end(kBlock)) return held.alt ? block->alt : held.ctrl ? block->ctrl : key;
  // F1 to F10 have a row of ten codes each with Shift (84 on), Ctrl (94 on) and Alt (104
  // on); F11 and F12 a pair each, from 135 on.
  const int held_row = held.alt ? 3 : held.ctrl ? 2 : held.shift ? 1 : 0;
  constexpr int kRowStart[] = {59, 84, 94, 104};
  const int scan = scan_code_of(key);
  if (scan >= 59 && scan <= 68) return extended_key(kRowStart[held_row] + scan - 59);
  if (scan == 133 || scan == 134) return key + 2 * held_row;
  return key;
}

// What the PC reports for Alt held with a character key of the US layout: the key's scan
// code for a letter or a sign, its own codes for the digit row, Backspace, Tab and Enter.
// 0 when the PC reports nothing of its own (a blank or a character off the keyboard).
constexpr int with_alt(int ch) {
  // The rows of the keyboard, unshifted and shifted, with the scan code of their first key.
  constexpr struct {
    std::string_view plain, shifted;
    int first;
  } kKeyboardRows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 120},  // Alt with the digit row has codes of its own
      {"qwertyuiop[]", "QWERTYUIOP{}", 16},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
  };
  for (const auto& r : kKeyboardRows) {
    const size_t at =
        std::min(r.plain.find(static_cast<char>(ch)), r.shifted.find(static_cast<char>(ch)));
    if (ch > 0 && ch < 0x80 && at != std::string_view::npos)
      return extended_key(r.first + static_cast<int>(at));
  }
  switch (ch) {
    case kBackspace:
      return extended_key(14);
    case kTab:
      return extended_key(165);
    case kEnter:
      return extended_key(28);
    default:
      return 0;
  }
}
}  // namespace key

}  // namespace quindora
