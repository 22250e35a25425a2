#include "cipher/age/header.h"

#include <algorithm>

#include "cipher/age/base64.h"

namespace quindora::age {

namespace {

constexpr std::string_view kStanzaPrefix = "-> ";
constexpr std::string_view kMacPrefix = "---";
constexpr size_t kColumns = 64;
// No header this program can open comes near it: one scrypt stanza takes about 150 bytes.
constexpr size_t kLineLimit = 64 * 1024;
constexpr size_t kHeaderLimit = 1024 * 1024;

bool is_argument(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 33 && c <= 126; });
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t blank = text.find(' ', start);
    parts.emplace_back(text.substr(start, blank - start));
    if (blank == std::string_view::npos) return parts;
    start = blank + 1;
  }
}

class HeaderReader {
 public:
  explicit HeaderReader(LineInput& input) : input_(input) {}

  HeaderReading read() {
    std::string line;
    if (!next_line(line)) return reading_;
    if (line != kVersionLine) {
      // A line end converted to CR LF is damage, not another version.
      const bool crlf = line == std::string(kVersionLine) + "\r";
      return fail(crlf || line.rfind(kIntro, 0) != 0 ? HeaderFault::malformed
                                                     : HeaderFault::unknown_version);
    }
    for (;;) {
      if (!next_line(line)) return reading_;
      if (line.rfind(kMacPrefix, 0) == 0) return read_mac(line);
      if (line.rfind(kStanzaPrefix, 0) != 0) return fail(HeaderFault::malformed);
      if (!read_stanza(std::string_view(line).substr(kStanzaPrefix.size()))) return reading_;
    }
  }

 private:
  HeaderReading fail(HeaderFault fault, int error = 0) {
    reading_.fault = fault;
    reading_.error = error;
    return reading_;
  }

  // A source that ends without a line end: inside the intro's line, its text tells a cut
  // age file from one of another version.
  HeaderFault ended_fault(std::string_view rest) const {
    if (!text_.empty() || std::string_view(kVersionLine).starts_with(rest)) return HeaderFault::cut;
    return rest.starts_with(kIntro) ? HeaderFault::unknown_version : HeaderFault::malformed;
  }

  // The next line, kept for the MAC; false after a fault, which `reading_` holds.
  bool next_line(std::string& line) {
    LineInput::Line got = input_.read_line(kLineLimit);
    switch (got.end) {
      case LineInput::LineEnd::line:
        break;
      case LineInput::LineEnd::too_long:
        fail(HeaderFault::malformed);
        return false;
      case LineInput::LineEnd::error:
        fail(HeaderFault::read_error, got.error);
        return false;
      case LineInput::LineEnd::end:
        fail(ended_fault(got.text));
        return false;
    }
    text_ += got.text;
    text_ += '\n';
    if (text_.size() > kHeaderLimit) {
      fail(HeaderFault::malformed);
      return false;
    }
    line = std::move(got.text);
    return true;
  }

  bool read_stanza(std::string_view arguments) {
    Stanza stanza;
    stanza.args = split(arguments);
    if (!std::all_of(stanza.args.begin(), stanza.args.end(),
                     [](const std::string& arg) { return is_argument(arg); })) {
      fail(HeaderFault::malformed);
      return false;
    }
    // Lines of exactly 64 characters, then one that is shorter (possibly empty).
    std::string body;
    for (;;) {
      std::string line;
      if (!next_line(line)) return false;
      if (line.size() > kColumns) {
        fail(HeaderFault::malformed);
        return false;
      }
      body += line;
      if (line.size() < kColumns) break;
    }
    std::optional<std::vector<uint8_t>> decoded = base64::decode_unpadded(body);
    if (!decoded) {
      fail(HeaderFault::malformed);
      return false;
    }
    stanza.body = std::move(*decoded);
    reading_.header.stanzas.push_back(std::move(stanza));
    return true;
  }

  HeaderReading read_mac(const std::string& line) {
    const std::vector<std::string> parts = split(line);
    if (parts.size() != 2 || parts[0] != kMacPrefix) return fail(HeaderFault::malformed);
    const std::optional<std::vector<uint8_t>> mac = base64::decode_unpadded(parts[1]);
    if (!mac || mac->size() != kMacSize) return fail(HeaderFault::malformed);
    std::copy(mac->begin(), mac->end(), reading_.header.mac.begin());
    // The MAC covers the header up to the dashes, without the blank after them.
    reading_.header.mac_input = text_.substr(0, text_.size() - line.size() - 1 + kMacPrefix.size());
    return reading_;
  }

  LineInput& input_;
  std::string text_;
  HeaderReading reading_;
};

}  // namespace

HeaderReading read_header(LineInput& input) {
  return HeaderReader(input).read();
}

std::string scrypt_header_text(std::span<const uint8_t> salt, unsigned work_factor,
                               std::span<const uint8_t> body) {
  std::string text(kVersionLine);
  text += "\n";
  text += kStanzaPrefix;
  text += std::string(kScryptType) + " " + base64::encode_unpadded(salt) + " " +
          std::to_string(work_factor) + "\n";
  // The body is 32 bytes: one line of 43 characters, shorter than a full one.
  text += base64::encode_unpadded(body) + "\n";
  text += kMacPrefix;
  return text;
}

std::string finish_header(const std::string& text, const std::array<uint8_t, kMacSize>& mac) {
  return text + " " + base64::encode_unpadded(mac) + "\n";
}

}  // namespace quindora::age
