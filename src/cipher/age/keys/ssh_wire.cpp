#include "cipher/age/keys/ssh_wire.h"

#include <sodium.h>

#include <cstring>

#include "cipher/age/base64.h"
#include "cipher/bytes.h"

namespace quindora::age::ssh {

namespace {

constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::string_view kNone = "none";

// The base64 between the armor lines, its line ends dropped; nullopt when the text is not
// that armor.
std::optional<std::vector<uint8_t>> openssh_body(std::string_view text) {
  if (!text.starts_with(kOpenSshBegin)) return std::nullopt;
  text.remove_prefix(kOpenSshBegin.size());
  const size_t end = text.find(kOpenSshEnd);
  if (end == std::string_view::npos) return std::nullopt;
  for (const char c : text.substr(end + kOpenSshEnd.size()))
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') return std::nullopt;
  std::string joined;
  for (const char c : text.substr(0, end))
    if (c != '\n' && c != '\r') joined += c;
  std::optional<std::vector<uint8_t>> body = base64::decode_padded(joined);
  sodium_memzero(joined.data(), joined.size());
  return body;
}

}  // namespace

bool WireReader::read_u32(uint32_t& value) {
  if (!ok_ || data_.size() < 4) return ok_ = false;
  value = uint32_t{data_[0]} << 24 | uint32_t{data_[1]} << 16 | uint32_t{data_[2]} << 8 | data_[3];
  data_ = data_.subspan(4);
  return true;
}

bool WireReader::read_string(std::span<const uint8_t>& value) {
  uint32_t size = 0;
  if (!read_u32(size) || data_.size() < size) return ok_ = false;
  value = data_.first(size);
  data_ = data_.subspan(size);
  return true;
}

bool WireReader::read_text(std::string_view& value) {
  std::span<const uint8_t> bytes;
  if (!read_string(bytes)) return false;
  value = {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  return true;
}

void put_string(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  const auto size = static_cast<uint32_t>(bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_text(std::vector<uint8_t>& out, std::string_view text) {
  put_string(out, bytes_of(text));
}

void put_mpint(std::vector<uint8_t>& out, std::span<const uint8_t> magnitude) {
  while (!magnitude.empty() && magnitude.front() == 0) magnitude = magnitude.subspan(1);
  std::vector<uint8_t> number;
  if (!magnitude.empty() && (magnitude.front() & 0x80)) number.push_back(0);
  number.insert(number.end(), magnitude.begin(), magnitude.end());
  put_string(out, number);
}

std::string key_tag(std::span<const uint8_t> wire) {
  uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, wire.data(), wire.size());
  return base64::encode_unpadded(std::span<const uint8_t>(digest, 4));
}

std::optional<PublicKeyLine> parse_public_key_line(std::string_view text) {
  if (!text.starts_with("ssh-")) return std::nullopt;
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  PublicKeyLine line;
  line.type = std::string(text.substr(0, blank));
  std::string_view rest = text.substr(blank + 1);
  const std::string_view encoded = rest.substr(0, rest.find(' '));
  std::optional<std::vector<uint8_t>> blob = base64::decode_padded(encoded);
  if (!blob) return std::nullopt;
  WireReader reader(*blob);
  std::string_view type;
  if (!reader.read_text(type) || type != line.type) return std::nullopt;
  line.blob = std::move(*blob);
  return line;
}

std::optional<OpenSshKey> parse_openssh_private_key(std::string_view text) {
  if (!text.starts_with(kOpenSshBegin)) return std::nullopt;
  OpenSshKey key;
  std::optional<std::vector<uint8_t>> body = openssh_body(text);
  if (!body) {
    key.problem = "a damaged OpenSSH private key file";
    return key;
  }
  std::string_view cipher, kdf, type;
  std::span<const uint8_t> kdf_options, public_blob, private_section;
  uint32_t count = 0;
  WireReader reader(*body);
  const bool framed =
      body->size() >= kMagic.size() && std::memcmp(body->data(), kMagic.data(), kMagic.size()) == 0;
  if (framed) reader = WireReader(std::span<const uint8_t>(*body).subspan(kMagic.size()));
  if (!framed || !reader.read_text(cipher) || !reader.read_text(kdf) ||
      !reader.read_string(kdf_options) || !reader.read_u32(count) || count != 1 ||
      !reader.read_string(public_blob) || !reader.read_string(private_section) ||
      !reader.at_end()) {
    key.problem = "a damaged OpenSSH private key file";
  } else {
    WireReader public_reader(public_blob);
    public_reader.read_text(type);
    key.type = std::string(type);
    key.public_blob.assign(public_blob.begin(), public_blob.end());
    if (cipher != kNone || kdf != kNone) {
      key.problem = std::string(kProtectedKeyProblem);
    } else {
      // Two equal check numbers, the type again, the key's fields; the comment and the
      // padding after them are the kind's to skip.
      WireReader secret(private_section);
      uint32_t check1 = 0, check2 = 1;
      std::string_view inner_type;
      if (!secret.read_u32(check1) || !secret.read_u32(check2) || check1 != check2 ||
          !secret.read_text(inner_type) || inner_type != type) {
        key.problem = "a damaged OpenSSH private key file";
      } else {
        key.private_fields = Secret(secret.rest().size());
        key.private_fields.append(
            {reinterpret_cast<const char*>(secret.rest().data()), secret.rest().size()});
      }
    }
  }
  sodium_memzero(body->data(), body->size());
  return key;
}

}  // namespace quindora::age::ssh
