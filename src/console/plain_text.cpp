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
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080-U+009F arrive in UTF-8 as 0xC2 followed by 0x80-0x9F.
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      out += '?';
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace quindora
