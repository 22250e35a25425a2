/*
 * Converts between bytes and Bech32 text. Encoding regroups bytes into 5-bit groups, appends six
 * checksum groups and maps every group to a letter; decoding runs the same steps backwards and
 * gives nullopt at the first rule broken. The byte functions sit on the group functions, so both
 * forms share one checksum path.
 */
#include "cipher/age/keys/bech32.h"

#include <sodium.h>

#include <array>

namespace quindora::age::bech32 {

namespace {

constexpr std::string_view kAlphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr size_t kChecksumSize = 6;
constexpr size_t kLongestHrp = 83;

// The remainder is kept in 30 bits, as six 5-bit groups. Each step shifts one value in, and the
// five bits pushed out at the top select the constants that are folded back by XOR. Starting from
// 1 instead of 0 makes leading zero values count.
uint32_t polymod(std::span<const uint8_t> values) {
  constexpr std::array<uint32_t, 5> kGenerator = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                                  0x2a1462b3};
  uint32_t check = 1;
  for (const uint8_t value : values) {
    const uint32_t top = check >> 25;
    check = ((check & 0x1ffffff) << 5) ^ value;
    for (size_t i = 0; i < kGenerator.size(); ++i)
      if ((top >> i) & 1) check ^= kGenerator[i];
  }
  return check;
}

// The HRP expanded as the checksum reads it, then the groups.
std::vector<uint8_t> checked_values(std::string_view hrp, std::span<const uint8_t> groups) {
  std::vector<uint8_t> values;
  // The high three bits of each character come first, then a 0, then the low five, so that every
  // value fits a 5-bit group: 'a' (0x61) gives 3 here and 1 in the second pass.
  for (const char c : hrp) values.push_back(static_cast<uint8_t>(c) >> 5);
  values.push_back(0);
  for (const char c : hrp) values.push_back(static_cast<uint8_t>(c) & 31);
  values.insert(values.end(), groups.begin(), groups.end());
  return values;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Regroups bits: from `from`-bit groups to `to`-bit ones. Padding the last group with
// zeros when `pad`; else leftover bits must be fewer than `from` and zero.
std::optional<std::vector<uint8_t>> regroup(std::span<const uint8_t> in, int from, int to,
                                            bool pad) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  const uint32_t mask = (1u << to) - 1;
  for (const uint8_t value : in) {
    // Bits already put out are not cleared; they move up, and the mask drops them. From 8 to 5, a
    // lone 0xff gives 31 and leaves three bits, which padding turns into 28.
    bits = (bits << from) | value;
    count += from;
    while (count >= to) {
      count -= to;
      out.push_back(static_cast<uint8_t>((bits >> count) & mask));
    }
  }
  if (pad) {
    if (count > 0) out.push_back(static_cast<uint8_t>((bits << (to - count)) & mask));
  } else if (count >= from || ((bits << (to - count)) & mask) != 0) {
    // From 5 to 8, two groups make one byte and leave two bits, which must be zero. Three groups
    // leave seven bits, so a whole group is spare and the text is refused.
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string encode(std::string_view hrp, std::span<const uint8_t> data) {
  // With `pad` set, regroup has no path to nullopt, so its result is dereferenced unchecked.
  return encode_groups(hrp, *regroup(data, 8, 5, true));
}

std::string encode_groups(std::string_view hrp, std::span<const uint8_t> data_groups) {
  std::vector<uint8_t> groups(data_groups.begin(), data_groups.end());
  std::vector<uint8_t> values = checked_values(hrp, groups);
  // Six zeros hold the checksum's place while it is computed. The XOR with 1 makes polymod over
  // the finished groups come out as 1, which is what decode_groups tests.
  values.insert(values.end(), kChecksumSize, 0);
  const uint32_t check = polymod(values) ^ 1;
  for (size_t i = 0; i < kChecksumSize; ++i)
    groups.push_back(static_cast<uint8_t>((check >> (5 * (kChecksumSize - 1 - i))) & 31));
  std::string text(hrp);
  text += '1';
  for (const uint8_t group : groups) text += kAlphabet[group];
  return text;
}

std::optional<std::vector<uint8_t>> decode_groups(std::string_view text, std::string& hrp) {
  bool has_lower = false;
  bool has_upper = false;
  for (const char c : text) {
    if (c < 33 || c > 126) return std::nullopt;
    has_lower = has_lower || (c >= 'a' && c <= 'z');
    has_upper = has_upper || (c >= 'A' && c <= 'Z');
  }
  if (has_lower && has_upper) return std::nullopt;
  // The last '1' is the separator: the HRP may contain a '1' itself, but the alphabet has none.
  const size_t separator = text.rfind('1');
  if (separator == std::string_view::npos || separator == 0 || separator > kLongestHrp ||
      text.size() - separator - 1 < kChecksumSize)
    return std::nullopt;
  // From here on `hrp` is overwritten, even if a foreign letter or a bad checksum then gives
  // nullopt, so it has meaning only on success.
  hrp.clear();
  for (const char c : text.substr(0, separator)) hrp += lower(c);
  std::vector<uint8_t> groups;
  for (const char c : text.substr(separator + 1)) {
    const size_t at = kAlphabet.find(lower(c));
    if (at == std::string_view::npos) return std::nullopt;
    groups.push_back(static_cast<uint8_t>(at));
  }
  // An identity's groups are its secret: every copy is wiped.
  std::vector<uint8_t> values = checked_values(hrp, groups);
  const bool valid = polymod(values) == 1;
  sodium_memzero(values.data(), values.size());
  if (!valid) {
    sodium_memzero(groups.data(), groups.size());
    return std::nullopt;
  }
  // This cannot underflow: the separator check made sure that at least six letters follow.
  groups.resize(groups.size() - kChecksumSize);
  return groups;
}

std::optional<Decoded> decode(std::string_view text) {
  Decoded decoded;
  std::optional<std::vector<uint8_t>> groups = decode_groups(text, decoded.hrp);
  if (!groups) return std::nullopt;
  std::optional<std::vector<uint8_t>> data = regroup(*groups, 5, 8, false);
  sodium_memzero(groups->data(), groups->size());
  if (!data) return std::nullopt;
  decoded.data = std::move(*data);
  // The case is read from the original text because the HRP was lowered. Mixed case is refused
  // earlier, so one capital settles it.
  for (const char c : text) decoded.upper_case = decoded.upper_case || (c >= 'A' && c <= 'Z');
  return decoded;
}

}  // namespace quindora::age::bech32
