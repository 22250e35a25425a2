// The keys as the PC keyboard names them: one vocabulary for the decoder, the console,
// the field editor, the dialog and the tests.
//
// A key with a character code is that code, 1..255. A key without one is kExtendedKey plus
// its PC scan code; the console's getch hands such a key out as 0, then the scan code.
#pragma once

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
}  // namespace key

}  // namespace quindora
