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

// PC scan codes of the keys without a character code.
namespace scan {
constexpr int kCtrlAt = 3;  // Ctrl-@ (Ctrl-Space), the key that sends byte 0
constexpr int kBackTab = 15;
constexpr int kF1 = 59;  // F1 to F10 are 59 to 68
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPgUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPgDn = 81;
constexpr int kInsert = 82;
constexpr int kDelete = 83;
constexpr int kF11 = 133;
constexpr int kF12 = 134;
}  // namespace scan

// The keys without a character code, as a device reports them.
namespace key {
constexpr int kCtrlAt = extended_key(scan::kCtrlAt);
constexpr int kBackTab = extended_key(scan::kBackTab);
constexpr int kHome = extended_key(scan::kHome);
constexpr int kUp = extended_key(scan::kUp);
constexpr int kPgUp = extended_key(scan::kPgUp);
constexpr int kLeft = extended_key(scan::kLeft);
constexpr int kRight = extended_key(scan::kRight);
constexpr int kEnd = extended_key(scan::kEnd);
constexpr int kDown = extended_key(scan::kDown);
constexpr int kPgDn = extended_key(scan::kPgDn);
constexpr int kInsert = extended_key(scan::kInsert);
constexpr int kDelete = extended_key(scan::kDelete);

// Function key `n`, 1 to 12.
constexpr int function(int n) {
  return extended_key(n <= 10 ? scan::kF1 + n - 1 : scan::kF11 + n - 11);
}
}  // namespace key

}  // namespace quindora
