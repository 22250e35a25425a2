// The SSH wire form of keys (RFC 4251: uint32, string, mpint) and what age builds on it: the
// public key line of authorized_keys and .pub files, the 4-byte tag that names a key in a
// stanza, and the OpenSSH private key file (unencrypted; a protected one is only recognised,
// to be refused with advice).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/secret.h"

namespace quindora::age::ssh {

// Reads the fields of a wire form in order; every read fails once one has failed.
class WireReader {
 public:
  explicit WireReader(std::span<const uint8_t> data) : data_(data) {}
  bool read_u32(uint32_t& value);
  bool read_string(std::span<const uint8_t>& value);
  bool read_text(std::string_view& value);
  bool at_end() const { return ok_ && data_.empty(); }
  bool ok() const { return ok_; }
  std::span<const uint8_t> rest() const { return data_; }

 private:
  std::span<const uint8_t> data_;
  bool ok_ = true;
};

void put_string(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);
void put_text(std::vector<uint8_t>& out, std::string_view text);
// An unsigned big-endian number as an mpint: no leading zero bytes but one before a set
// top bit.
void put_mpint(std::vector<uint8_t>& out, std::span<const uint8_t> magnitude);

// The first 4 bytes of SHA-256 of the key's wire form, in base64 without padding.
std::string key_tag(std::span<const uint8_t> wire);

struct PublicKeyLine {
  std::string type;           // "ssh-ed25519", "ssh-rsa", ...
  std::vector<uint8_t> blob;  // the key's wire form, its own type first
};
// "TYPE BASE64 [comment]"; nullopt when the text is not such a line (no "ssh-" start, bad
// base64, a blob of another type than the line's).
std::optional<PublicKeyLine> parse_public_key_line(std::string_view text);

inline constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";

struct OpenSshKey {
  std::string type;                  // the key's type, readable even when it is protected
  std::vector<uint8_t> public_blob;  // the public key's wire form
  Secret private_fields;             // the fields after the type in the private section
  std::string problem;               // a file of the format that cannot be used
};
// The file's one key; nullopt when the text does not begin like an OpenSSH private key
// file. A file that does but cannot be read has a problem and no type.
std::optional<OpenSshKey> parse_openssh_private_key(std::string_view text);

// What to tell a user whose SSH key is protected by a passphrase.
inline constexpr std::string_view kProtectedKeyProblem =
    "the SSH key is protected by a passphrase, which this program cannot remove: make an "
    "unprotected copy (cp KEY COPY; ssh-keygen -p -N \"\" -f COPY), give the copy, then "
    "remove it";

}  // namespace quindora::age::ssh
