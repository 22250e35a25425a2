// Asks the terminal itself how many colours it shows, where its terminfo entry says 8 or
// 16 (Debian's "xterm"). Kitty, foot, xterm (with allowTcapOps) and others answer
// XTGETTCAP, a request for a terminfo capability (DCS + q NAME ST, the name in
// hexadecimal), with DCS 1 + r NAME=VALUE ST, or DCS 0 + r NAME ST for a name they do not
// know. A terminal with 256 colours answers the question for the colour of palette entry
// 255 (OSC 4 ; 255 ; ? ST) with OSC 4 ; 255 ; rgb:... ST; xterm does by default.
//
// Nothing waits for the answers: the caller sends the request right before a request that
// every terminal answers (a cursor-position report, terminal/glyph_probe.h), and since a
// terminal answers in order, the replies to this one have come once that answer is in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/colour_mode.h"

namespace quindora {

class ColourQuery {
 public:
  // The bytes to write: one request each for "RGB" and "Tc" (24-bit colour) and for
  // "colors" and "Co" (the number of colours), then the one for palette entry 255.
  static std::string request();

  // Bytes read from the terminal: the replies are taken out, anything else (keys typed
  // meanwhile, other answers) comes back in order. A reply cut off at the end waits for
  // the next bytes.
  std::string take_answers(std::string_view bytes);
  // The start of a reply held back at the end of the bytes taken so far, handed back when
  // no more replies are to be looked for.
  std::string release_held();

  // The best the terminal said it shows: 24-bit colour when it knew RGB or Tc, the
  // 256-colour palette when it gave 256 colours or more, or palette entry 255; nothing
  // when it said neither.
  std::optional<ColourMode> result() const { return found_; }

 private:
  void take_reply(std::string_view body);
  void take_capability(std::string_view name, std::string_view value);

  std::string held_;
  std::optional<ColourMode> found_;
};

}  // namespace quindora
