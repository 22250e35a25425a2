/*
 * Copies raw character codes from screen cells, leaving attributes behind.
 */
#include "console/screen.h"

namespace quindora {

std::string row_bytes(const Screen& s, int y, int from, int to) {
  std::string out;
  // Code 0 stays a zero byte; `from` past `to` gives an empty string.
  for (int x = from; x <= to; ++x) out.push_back(static_cast<char>(s.at(x, y).ch));
  return out;
}

}  // namespace quindora
