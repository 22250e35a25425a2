/*
 * Reads the text of key files into lists of recipients or identities. Lines are taken in order,
 * and those that hold a key go to parse_recipient or parse_identity. The first refused line stops
 * the reading, and a reading with a problem is returned without keys. A text that starts as a PEM
 * private key bypasses the lines and is parsed whole, as one identity.
 */
#include "cipher/age/keys/key_files.h"

#include <algorithm>

#include "cipher/age/keys/ssh_wire.h"

namespace quindora::age {

namespace {

constexpr size_t kLongestRecipientLine = 8 * 1024;
constexpr std::string_view kPemStart = "-----BEGIN";
constexpr std::string_view kAgeStart = "age-encryption.org/";
constexpr std::string_view kArmorStart = "-----BEGIN AGE";
// SSH key types age does not seal to: such a line is skipped, not refused.
constexpr std::string_view kOtherSshTypes[] = {"ssh-dss",   "ecdsa-sha2-",  "sk-ssh-",
                                               "sk-ecdsa-", "ssh-rsa-cert", "ssh-ed25519-cert"};

// The first byte gives the length and its own payload bits, and each continuation byte adds six
// more: 0xe2 0x82 0xac goes from 2 to 0x82 to 0x20ac. The finished code is then checked against
// the range its length allows.
bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t code = byte;
    if (byte >= 0xf0 && byte <= 0xf4) {
      length = 4;
      code = byte & 0x07;
    } else if (byte >= 0xe0 && byte <= 0xef) {
      length = 3;
      code = byte & 0x0f;
    } else if (byte >= 0xc2 && byte <= 0xdf) {
      // 0xc0 and 0xc1 could only start overlong forms of ASCII. Leaving them out of this range
      // means that two-byte codes need no later check for that.
      length = 2;
      code = byte & 0x1f;
    } else if (byte >= 0x80) {
      return false;  // a continuation byte, or one that starts no character
    }
    // A character cut off by the end of the text; this must come before the loop, which would read
    // past it.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and code points past Unicode's.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff))
      return false;
    i += length;
  }
  return true;
}

// Calls `each` with every line (without LF or CRLF) and its number, until it returns false.
template <class Each>
void for_each_line(std::string_view text, Each each) {
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without an LF, `end` is npos and substr takes all that is left, so a last line with no line
    // end is still read. A text that ends in an LF gives no extra empty line.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Lines that the callback skips are counted too, so the numbers match those an editor shows.
    if (!each(line, ++number)) return;
  }
}

// Also true for an empty line, so a caller that allows those has to skip them first.
bool only_blanks(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  });
}

// Types are matched as prefixes: "ecdsa-sha2-" takes every curve. A plain "ssh-rsa" line matches
// none of them and goes on to parse_recipient.
bool other_ssh_type(std::string_view line) {
  return std::any_of(std::begin(kOtherSshTypes), std::end(kOtherSshTypes),
                     [line](std::string_view type) { return line.starts_with(type); });
}

// Returns false so that a line callback can record the problem and end for_each_line in one
// statement.
template <class Reading>
bool refuse(Reading& reading, size_t line, std::string problem) {
  reading.line = line;
  reading.problem = std::move(problem);
  return false;
}

}  // namespace

RecipientsReading read_recipients_file(std::string_view text) {
  RecipientsReading reading;
  for_each_line(text, [&reading](std::string_view line, size_t number) {
    if (line.empty() || line.starts_with('#')) return true;
    if (line.size() > kLongestRecipientLine) return refuse(reading, number, "the line is too long");
    if (only_blanks(line)) return refuse(reading, number, "a line of only blanks");
    if (!valid_utf8(line)) return refuse(reading, number, "the line is not UTF-8 text");
    // Caught before parse_recipient sees it. The message leaves out the line's text, since that is
    // a secret.
    if (line.starts_with("AGE-"))
      return refuse(reading, number, "an identity (a private key), not a recipient");
    if (other_ssh_type(line)) {
      reading.warnings.push_back("line " + std::to_string(number) +
                                 ": skipped: an SSH key of a type age does not seal to");
      return true;
    }
    KeyParse<Recipient> parsed = parse_recipient(line);
    if (!parsed.key) return refuse(reading, number, parsed.problem);
    reading.recipients.push_back(std::move(parsed.key));
    return true;
  });
  // A file of only comments or skipped SSH keys ends up here.
  if (reading.problem.empty() && reading.recipients.empty())
    refuse(reading, 0, "no recipient in the file");
  // Keys read before the fault are dropped as well: sealing to them alone would leave out
  // recipients the file names. Warnings stay.
  if (!reading.problem.empty()) reading.recipients.clear();
  return reading;
}

// The order matters: the armor's first line also starts with "-----BEGIN", so it is tested before
// the private key. Only the very first bytes count, so a comment or an empty line above a PEM
// block makes the text kLines.
IdentityFileKind identity_file_kind(std::string_view text) {
  if (text.starts_with(kAgeStart) || text.starts_with(kArmorStart))
    return IdentityFileKind::kSealed;
  if (text.starts_with(kPemStart)) return IdentityFileKind::kPrivateKey;
  return IdentityFileKind::kLines;
}

// Expects a text that is already opened: a sealed one is not told apart here and would be read as
// identity lines.
IdentitiesReading read_identity_file(std::string_view text) {
  IdentitiesReading reading;
  if (identity_file_kind(text) == IdentityFileKind::kPrivateKey) {
    KeyParse<Identity> parsed = parse_identity(text);
    // An OpenSSH file too damaged to show its key's type is no kind's: it says so itself.
    const std::optional<ssh::OpenSshKey> openssh =
        parsed.key ? std::nullopt : ssh::parse_openssh_private_key(text);
    // The second parse runs only when the first gave no key, and its message is used only when no
    // type was found; otherwise parse_identity's own problem stands.
    if (openssh && openssh->type.empty()) parsed.problem = openssh->problem;
    if (!parsed.key)
      refuse(reading, 0, parsed.problem);
    else
      reading.identities.push_back(std::move(parsed.key));
    return reading;
  }
  for_each_line(text, [&reading](std::string_view line, size_t number) {
    if (line.empty() || line.starts_with('#')) return true;
    KeyParse<Identity> parsed = parse_identity(line);
    if (!parsed.key) return refuse(reading, number, parsed.problem);
    reading.identities.push_back(std::move(parsed.key));
    return true;
  });
  if (reading.problem.empty() && reading.identities.empty())
    refuse(reading, 0, "no identity in the file");
  if (!reading.problem.empty()) reading.identities.clear();
  return reading;
}

}  // namespace quindora::age
