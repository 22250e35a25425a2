// The PC character set: each of the 256 codes as the Unicode character it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindora {

// The glyph a PC console shows for `code` (0 shows as a blank).
char32_t cp437_to_unicode(uint8_t code);

// The code of a Unicode character, or nothing when the set has no such character.
// Code points below 0x80 stand for themselves.
std::optional<uint8_t> unicode_to_cp437(char32_t ch);

void append_utf8(std::string& out, char32_t ch);

// CP437 text as UTF-8, one character for each byte.
std::string cp437_to_utf8(std::string_view text);

// UTF-8 text as CP437, or nothing when it is not valid UTF-8 or holds a character that
// the set lacks.
std::optional<std::string> utf8_to_cp437(std::string_view text);

}  // namespace quindora
