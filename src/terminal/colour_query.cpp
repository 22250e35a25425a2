#include "terminal/colour_query.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quindora {

namespace {

constexpr std::string_view kDcs =
    "\x1b"
    "P";
constexpr std::string_view kOsc = "\x1b]";
constexpr std::string_view kStringEnd = "\x1b\\";
constexpr char kBel = '\a';
// What follows DCS in a reply to XTGETTCAP: 1 for a name the terminal knows, 0 for one it
// does not.
constexpr std::string_view kKnown = "1+r";
constexpr std::string_view kUnknown = "0+r";
// What follows OSC in the reply on palette entry 255: the terminal has 256 colours.
constexpr std::string_view kLastEntry = "4;255;";
// The names asked for: two that announce 24-bit colour, two for the number of colours.
constexpr std::array<std::string_view, 4> kNames = {"RGB", "Tc", "colors", "Co"};
// A reply is a handful of short names and values; anything longer is no reply.
constexpr size_t kLongestReply = 256;

std::string hex_of(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of hexadecimal digits in pairs; nothing for anything else.
std::optional<std::string> text_of(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
  }
  return out;
}

// True when `bytes` from `at` (an ESC) on are a reply, or its start cut off at the end.
bool starts_reply(std::string_view bytes, size_t at) {
  for (const auto& [introducer, body] :
       {std::pair{kDcs, kKnown}, std::pair{kDcs, kUnknown}, std::pair{kOsc, kLastEntry}}) {
    const std::string_view rest = bytes.substr(at);
    if (rest.substr(0, introducer.size()) != introducer) continue;
    const std::string_view after = rest.substr(introducer.size());
    if (after.empty()) return false;  // ESC P or ESC ] alone is a key (Alt-P, Alt-])
    const size_t n = std::min(after.size(), body.size());
    if (after.substr(0, n) == body.substr(0, n)) return true;
  }
  return false;
}

// Where the string that starts at `start` ends (ST or BEL), and the terminator's length.
std::pair<size_t, size_t> string_end(std::string_view bytes, size_t start) {
  const size_t st = bytes.find(kStringEnd, start);
  const size_t bel = bytes.find(kBel, start);
  if (bel < st) return {bel, 1};
  return {st, kStringEnd.size()};
}

ColourMode better(std::optional<ColourMode> found, ColourMode mode) {
  if (!found || mode == ColourMode::kTrueColour) return mode;
  return *found == ColourMode::kTrueColour ? *found : mode;
}

}  // namespace

std::string ColourQuery::request() {
  std::string out;
  for (const std::string_view name : kNames) {
    out += kDcs;
    out += "+q";
    out += hex_of(name);
    out += kStringEnd;
  }
  // Palette entry 255, which only a terminal of 256 colours has: xterm answers this where
  // it keeps its answers to XTGETTCAP to itself (its allowTcapOps is off by default).
  out += kOsc;
  out += kLastEntry;
  out += "?";
  out += kStringEnd;
  return out;
}

std::string ColourQuery::take_answers(std::string_view bytes) {
  std::string input = held_ + std::string(bytes);
  held_.clear();
  std::string rest;
  size_t at = 0;
  while (at < input.size()) {
    const size_t start = input.find('\x1b', at);
    if (start == std::string::npos || !starts_reply(input, start)) {
      const size_t end = start == std::string::npos ? input.size() : start + 1;
      rest.append(input, at, end - at);
      at = end;
      continue;
    }
    rest.append(input, at, start - at);
    const auto [end, terminator] = string_end(input, start);
    if (end == std::string::npos) {
      // Cut off: the rest comes with the next bytes, unless it is too long for a reply.
      if (input.size() - start <= kLongestReply) {
        held_ = input.substr(start);
        return rest;
      }
      rest.append(input, start, input.size() - start);
      return rest;
    }
    take_reply(std::string_view(input).substr(start + 2, end - start - 2));
    at = end + terminator;
  }
  return rest;
}

std::string ColourQuery::release_held() {
  std::string out;
  out.swap(held_);
  return out;
}

// After OSC, "4;255;" and the entry's colour; after DCS, "1+r" and then NAME=VALUE pairs (or
// a bare NAME for a flag), separated by ';'.
void ColourQuery::take_reply(std::string_view body) {
  if (body.substr(0, kLastEntry.size()) == kLastEntry) {
    found_ = better(found_, ColourMode::kPalette256);
    return;
  }
  if (body.substr(0, kKnown.size()) != kKnown) return;  // a name the terminal does not know
  std::string_view pairs = body.substr(kKnown.size());
  while (!pairs.empty()) {
    const size_t end = std::min(pairs.find(';'), pairs.size());
    const std::string_view pair = pairs.substr(0, end);
    const size_t equals = pair.find('=');
    const auto name = text_of(pair.substr(0, equals));
    const std::optional<std::string> value =
        equals == std::string_view::npos ? std::string() : text_of(pair.substr(equals + 1));
    if (name && value) take_capability(*name, *value);
    pairs.remove_prefix(std::min(end + 1, pairs.size()));
  }
}

void ColourQuery::take_capability(std::string_view name, std::string_view value) {
  if (name == "RGB" || name == "Tc") {
    found_ = better(found_, ColourMode::kTrueColour);
    return;
  }
  if (name != "colors" && name != "Co") return;
  long colours = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), colours);
  if (error != std::errc() || end != value.data() + value.size()) return;
  // A terminfo entry for direct colour gives 2^24 colours.
  if (colours >= 0x1000000) {
    found_ = better(found_, ColourMode::kTrueColour);
  } else if (colours >= 256) {
    found_ = better(found_, ColourMode::kPalette256);
  }
}

}  // namespace quindora
