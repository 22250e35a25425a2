#include "console/plain_text.h"

#include "console/cp437.h"

namespace quindora {

namespace {

std::string row_text(const Screen& screen, int y) {
  int end = kColumns;
  while (end >= 1 && (screen.at(end, y).ch == ' ' || screen.at(end, y).ch == 0)) --end;
  std::string out;
  for (int x = 1; x <= end; ++x) append_utf8(out, cp437_to_unicode(screen.at(x, y).ch));
  return out;
}

uint8_t byte_at(std::string_view text, size_t i) {
  return static_cast<uint8_t>(text[i]);
}

// The length of the well-formed UTF-8 character at `i` (no overlong form, no surrogate,
// nothing past U+10FFFF), or 0 when the byte there starts none.
size_t utf8_length(std::string_view text, size_t i) {
  const uint8_t lead = byte_at(text, i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80;  // the range of the byte after the lead
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte_at(text, i + k);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

}  // namespace

std::string plain_text(const Screen& screen) {
  std::string out;
  std::string blank_rows;  // held back until a later row shows they are not trailing
  for (int y = 1; y <= kRows; ++y) {
    const std::string row = row_text(screen, y);
    if (row.empty()) {
      blank_rows += '\n';
      continue;
    }
    out += blank_rows;
    blank_rows.clear();
    out += row;
    out += '\n';
  }
  return out;
}

std::string printable_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8_length(text, i);
    const uint8_t c = byte_at(text, i);
    // U+0080-U+009F arrive in UTF-8 as 0xC2 followed by 0x80-0x9F.
    const bool control = length == 1 ? c < 0x20 || c == 0x7F
                                     : length == 2 && c == 0xC2 && byte_at(text, i + 1) <= 0x9F;
    if (length == 0) {
      out += '?';  // each byte of what is no UTF-8, a raw C1 control among them
      ++i;
    } else {
      if (control) {
        out += '?';
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
    }
  }
  return out;
}

}  // namespace quindora
