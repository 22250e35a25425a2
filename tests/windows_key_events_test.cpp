// The Windows console's key events become the same PC key codes that the terminal's key
// decoder gives: the dialog and the field editor see one keyboard on every system.
#include "windows_console/key_events.h"

#include <gtest/gtest.h>

#include "console/keys.h"

namespace quindora::windows_console {
namespace {

// Windows' virtual-key values are written out because no Windows header is included here. Letters
// and digits have none of their own, as their virtual keys equal their ASCII codes: 'A' or '2' is
// passed directly.
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                   kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B, kVkSpace = 0x20,
                   kVkLeft = 0x25, kVkUp = 0x26, kVkDelete = 0x2E, kVkF1 = 0x70, kVkF12 = 0x7B;

// Builds key presses only; the rows for a released key fill in KeyEvent themselves. A character of
// 0 stands for a key that types nothing, such as an arrow.
KeyEvent press(uint16_t vk, char16_t ch = 0, uint32_t held = 0) {
  return KeyEvent{.key_down = true, .virtual_key = vk, .character = ch, .control_keys = held};
}

struct Case {
  const char* what;
  KeyEvent event;
  // 0 means that the event gives no key.
  int key;
};

// The rows also fix which part of an event wins. Alt-x carries 'x' but gives extended code 45,
// while right Alt with left Ctrl, which is how Windows reports AltGr, gives the typed '@'. Typed
// characters come out in code page 437, so U+00E4 becomes 0x84. A release counts only for Alt
// carrying a character: U+00E9, composed on the number pad, gives 0x82.
TEST(WindowsKeyEvents, MapToThePcCodes) {
  const Case cases[] = {
      {"a letter", press('A', u'a'), 'a'},
      {"a capital", press('A', u'A', kShift), 'A'},
      {"Enter", press(kVkReturn, u'\r'), kEnter},
      {"Ctrl-Enter is line feed", press(kVkReturn, u'\n', kLeftCtrl), kLineFeed},
      {"Escape", press(kVkEscape, 27), kEscape},
      {"Escape without its character, as Wine gives it", press(kVkEscape), kEscape},
      {"Backspace", press(kVkBack, 8), kBackspace},
      {"Tab", press(kVkTab, 9), kTab},
      {"Shift-Tab", press(kVkTab, 9, kShift), key::kBackTab},
      {"Ctrl-C is a key", press('C', 3, kLeftCtrl), 3},
      {"Ctrl-Z is a key", press('Z', 26, kRightCtrl), 26},
      {"Ctrl-Space", press(kVkSpace, u' ', kLeftCtrl), key::kCtrlAt},
      {"Ctrl-2", press('2', 0, kLeftCtrl), key::kCtrlAt},
      {"Left", press(kVkLeft), key::kLeft},
      {"Left with Shift is Left", press(kVkLeft, 0, kShift), key::kLeft},
      {"Ctrl-Left", press(kVkLeft, 0, kLeftCtrl), extended_key(115)},
      {"Alt-Up", press(kVkUp, 0, kLeftAlt), extended_key(152)},
      {"Delete", press(kVkDelete), key::kDelete},
      {"Delete of the numeric pad with NumLock on", press(0x6E, u'.'), '.'},
      {"F1", press(kVkF1), key::function(1)},
      {"F12", press(kVkF12), key::function(12)},
      {"Shift-F1", press(kVkF1, 0, kShift), extended_key(84)},
      {"Alt-F12", press(kVkF12, 0, kRightAlt), extended_key(140)},
      {"Alt-x", press('X', u'x', kLeftAlt), extended_key(45)},
      {"Alt-1", press('1', u'1', kLeftAlt), extended_key(120)},
      {"Alt-Enter", press(kVkReturn, u'\r', kLeftAlt), extended_key(28)},
      {"Alt-Escape stays Escape", press(kVkEscape, 27, kLeftAlt), kEscape},
      {"AltGr types its character", press('Q', u'@', kRightAlt | kLeftCtrl), '@'},
      {"a CP437 letter", press(0xDE, u'\u00e4'), 0x84},
      {"a CP437 sign", press(0, u'\u00a3'), 0x9C},
      {"a character outside CP437", press(0, u'\u20ac'), 0},
      {"a lone surrogate", press(0, char16_t{0xD83D}), 0},
      {"Shift alone", press(kVkShift, 0, kShift), 0},
      {"Ctrl alone", press(kVkControl, 0, kLeftCtrl), 0},
      {"a release", KeyEvent{.key_down = false, .virtual_key = 'A', .character = u'a'}, 0},
      {"Alt let go after a number on the pad",
       KeyEvent{.key_down = false, .virtual_key = kVkMenu, .character = u'\u00e9'}, 0x82},
      {"Alt let go alone", KeyEvent{.key_down = false, .virtual_key = kVkMenu}, 0},
  };
  // Each row is one event in and one code out, and EXPECT goes on after a mismatch, so a single
  // run names every wrong row.
  for (const Case& c : cases) EXPECT_EQ(pc_key_of(c.event), c.key) << c.what;
}

}  // namespace
}  // namespace quindora::windows_console
