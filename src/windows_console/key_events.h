// The console's key events as the program's PC key codes (console/keys.h). Pure, and free
// of Windows' own types, so that it is tested on every system.
#pragma once

#include <cstdint>

namespace quindora::windows_console {

// What the program needs of one KEY_EVENT_RECORD, in Windows' own terms.
struct KeyEvent {
  bool key_down = true;
  uint16_t virtual_key = 0;   // VK_*
  char16_t character = 0;     // uChar.UnicodeChar, 0 when the key gives none
  uint32_t control_keys = 0;  // dwControlKeyState: the kControl* bits below
};

// Bits of dwControlKeyState.
inline constexpr uint32_t kRightAlt = 0x0001;
inline constexpr uint32_t kLeftAlt = 0x0002;
inline constexpr uint32_t kRightCtrl = 0x0004;
inline constexpr uint32_t kLeftCtrl = 0x0008;
inline constexpr uint32_t kShift = 0x0010;

// The PC key code of `event`, or 0 when it is no key for the program: a release, a
// modifier on its own, a character that the PC character set lacks. Alt with a character
// key gives the PC's Alt code; AltGr (which Windows reports as Ctrl and Alt) gives the
// character it types. Ctrl-C and Ctrl-Z are keys like any other. A character composed on
// the numeric pad with Alt comes with the release of Alt, and counts.
int pc_key_of(const KeyEvent& event);

}  // namespace quindora::windows_console
