// The age v1 header: the version line, the recipient stanzas and the MAC line, written for
// one scrypt stanza and read for any stanzas, by the format's rules (age-encryption.org/v1,
// doc/sealed-format.md).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/age/line_input.h"
#include "cipher/age/primitives.h"

namespace quindora::age {

inline constexpr std::string_view kIntro = "age-encryption.org/";
inline constexpr std::string_view kVersionLine = "age-encryption.org/v1";
inline constexpr size_t kFileKeySize = 16;
inline constexpr size_t kScryptSaltSize = 16;
inline constexpr std::string_view kScryptType = "scrypt";
// Work factors (log2 of scrypt's N) written, and accepted when opening.
inline constexpr unsigned kDefaultWorkFactor = 18;
inline constexpr unsigned kMaxWorkFactor = 22;

struct Stanza {
  std::vector<std::string> args;  // the type first
  std::vector<uint8_t> body;
};

struct Header {
  std::vector<Stanza> stanzas;
  std::array<uint8_t, kMacSize> mac{};
  std::string mac_input;  // the header's bytes up to and including the "---" of the MAC line
};

// Reads the header from `input` up to and including the MAC line's LF; the payload follows.
// Fails with kNotSealed for a file that begins with the intro but is not of version 1,
// kDamaged for a line the format does not allow (or base64 that is not canonical) and for
// a source that ends inside the header, kReadFailed with the error of a read.
Result<Header> read_header(LineInput& input);

// The header's text up to "---" for one scrypt stanza: what the MAC covers.
std::string scrypt_header_text(std::span<const uint8_t> salt, unsigned work_factor,
                               std::span<const uint8_t> body);
// The whole header: the text, a blank, the MAC's base64 and the LF.
std::string finish_header(const std::string& text, const std::array<uint8_t, kMacSize>& mac);

}  // namespace quindora::age
