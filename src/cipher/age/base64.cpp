/*
 * Converts between bytes and base64 text through a 6-bit alphabet and its inverse table, built at
 * compile time. Padded decoding only checks and strips the padding, then leaves the rest to the
 * unpadded decoder, so both apply the same strict rules.
 */
#include "cipher/age/base64.h"

#include <array>

namespace quindora::age::base64 {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotBase64 = -1;

constexpr std::array<int, 256> decoding_table() {
  std::array<int, 256> table{};
  // Zero is the value of 'A', so unused entries need a mark of their own.
  table.fill(kNotBase64);
  for (size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}

constexpr std::array<int, 256> kDecoding = decoding_table();

}  // namespace

std::string encode_unpadded(std::span<const uint8_t> bytes) {
  std::string text;
  // The exact length, 8 bits per byte over 6, rounded up: 16 bytes give 22 characters.
  text.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(group >> shift) & 63];
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (left == 2) group |= uint32_t{bytes[i + 1]} << 8;
    // One byte gives 2 characters and two give 3; the unused low bits are zero.
    for (size_t k = 0; k <= left; ++k) text += kAlphabet[(group >> (18 - 6 * k)) & 63];
  }
  return text;
}

std::optional<std::vector<uint8_t>> decode_unpadded(std::string_view text) {
  // A lone character in the last group would carry 6 bits, less than a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 3 / 4);
  uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int value = kDecoding[static_cast<unsigned char>(c)];
    if (value == kNotBase64) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> held));
      // Drops the bits already output. "QQ" gives 16 and 16: byte 65, with four zero bits left.
      // "QR" leaves 1 and is refused.
      bits &= (1U << held) - 1;
    }
  }
  // The bits left over pad the last character: a canonical encoder leaves them zero.
  if (bits != 0) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> decode_padded(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // "QQ==" leaves "QQ". A third '=' stays in the body, where the unpadded decoder refuses it.
  const std::string_view body = text.substr(0, text.size() - padding);
  // Padding only fills the last group, and only as far as it is needed.
  if (body.size() % 4 == 1 || (padding > 0 && (body.size() % 4) + padding != 4))
    return std::nullopt;
  return decode_unpadded(body);
}

}  // namespace quindora::age::base64
