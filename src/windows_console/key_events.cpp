#include "windows_console/key_events.h"

#include <algorithm>
#include <iterator>

#include "console/cp437.h"
#include "console/keys.h"

namespace quindora::windows_console {
namespace {

// The virtual-key codes the mapping looks at (winuser.h).
constexpr uint16_t kVkTab = 0x09;
constexpr uint16_t kVkMenu = 0x12;  // Alt
constexpr uint16_t kVkSpace = 0x20;
constexpr uint16_t kVkTwo = 0x32;
constexpr uint16_t kVkF1 = 0x70;
constexpr uint16_t kVkF12 = 0x7B;

struct NavigationKey {
  uint16_t virtual_key;
  int key;
};
constexpr NavigationKey kNavigationKeys[] = {
    {0x21, key::kPgUp},   {0x22, key::kPgDn},   {0x23, key::kEnd},   {0x24, key::kHome},
    {0x25, key::kLeft},   {0x26, key::kUp},     {0x27, key::kRight}, {0x28, key::kDown},
    {0x2D, key::kInsert}, {0x2E, key::kDelete},
};

// The PC code of a key without a character code, before modifiers; 0 for any other key.
int key_without_character(uint16_t virtual_key) {
  if (virtual_key >= kVkF1 && virtual_key <= kVkF12) return key::function(virtual_key - kVkF1 + 1);
  const auto* found =
      std::find_if(std::begin(kNavigationKeys), std::end(kNavigationKeys),
                   [virtual_key](const auto& k) { return k.virtual_key == virtual_key; });
  return found != std::end(kNavigationKeys) ? found->key : 0;
}

// Backspace, Tab, Enter and Escape have virtual-key codes equal to their characters'
// codes; some consoles (Wine's among them) report Escape without its character.
constexpr uint16_t kVkBack = 0x08, kVkReturn = 0x0D, kVkEscape = 0x1B;
char16_t character_of(const KeyEvent& event) {
  if (event.character != 0) return event.character;
  const uint16_t vk = event.virtual_key;
  return vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape ? vk : 0;
}

// The CP437 code of a typed character; 0 when there is none.
int character_code(char16_t ch) {
  if (ch == 0) return 0;
  const auto code = unicode_to_cp437(ch);
  return code ? *code : 0;
}

}  // namespace

int pc_key_of(const KeyEvent& event) {
  const bool alt = (event.control_keys & (kLeftAlt | kRightAlt)) != 0;
  const bool ctrl = (event.control_keys & (kLeftCtrl | kRightCtrl)) != 0;
  const bool shift = (event.control_keys & kShift) != 0;
  // Alt with digits on the numeric pad types its character when Alt is let go.
  if (!event.key_down) return event.virtual_key == kVkMenu ? character_code(event.character) : 0;

  if (const int key = key_without_character(event.virtual_key))
    return key::with_modifiers(key, {.shift = shift, .ctrl = ctrl, .alt = alt});
  if (event.virtual_key == kVkTab && shift && !ctrl && !alt) return key::kBackTab;

  const int code = character_code(character_of(event));
  // AltGr reports Ctrl and Alt at once and types a character of its own.
  const bool alt_gr = alt && ctrl && code >= 0x20;
  if (alt && !alt_gr) {
    if (const int alt_code = key::with_alt(code)) return alt_code;
    return code;
  }
  if (ctrl && (event.virtual_key == kVkSpace || event.virtual_key == kVkTwo)) return key::kCtrlAt;
  return code;
}

}  // namespace quindora::windows_console
