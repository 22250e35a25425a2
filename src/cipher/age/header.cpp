#include "cipher/age/header.h"

#include <algorithm>
#include <optional>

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

  Result<Header> read() {
    std::string line;
    if (!next_line(line)) return *failure_;
    if (line != kVersionLine) {
      // A line end converted to CR LF is damage, not another version.
      const bool crlf = line == std::string(kVersionLine) + "\r";
      return fail(crlf || line.rfind(kIntro, 0) != 0 ? kMalformed : kUnknownVersion);
    }
    for (;;) {
      if (!next_line(line)) return *failure_;
      if (line.rfind(kMacPrefix, 0) == 0) return read_mac(line);
      if (line.rfind(kStanzaPrefix, 0) != 0) return fail(kMalformed);
      if (!read_stanza(std::string_view(line).substr(kStanzaPrefix.size()))) return *failure_;
    }
  }

 private:
  // A line the format does not allow, or a source cut inside the header; a file that begins
  // with the intro, but not of version 1.
  static constexpr Failure kMalformed{PassOutcome::kDamaged, 0};
  static constexpr Failure kCut{PassOutcome::kDamaged, 0};
  static constexpr Failure kUnknownVersion{PassOutcome::kNotSealed, 0};

  Failure fail(const Failure& failure) {
    failure_ = failure;
    return failure;
  }

  // A source that ends without a line end: inside the intro's line, its text tells a cut
  // age file from one of another version.
  Failure ended_fault(std::string_view rest) const {
    if (!text_.empty() || std::string_view(kVersionLine).starts_with(rest)) return kCut;
    return rest.starts_with(kIntro) ? kUnknownVersion : kMalformed;
  }

  // The next line, kept for the MAC; false after a fault, which `failure_` holds.
  bool next_line(std::string& line) {
    LineInput::Line got = input_.read_line(kLineLimit);
    switch (got.end) {
      case LineInput::LineEnd::line:
        break;
      case LineInput::LineEnd::too_long:
        fail(kMalformed);
        return false;
      case LineInput::LineEnd::error:
        fail({PassOutcome::kReadFailed, got.error});
        return false;
      case LineInput::LineEnd::end:
        fail(ended_fault(got.text));
        return false;
    }
    text_ += got.text;
    text_ += '\n';
    if (text_.size() > kHeaderLimit) {
      fail(kMalformed);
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
      fail(kMalformed);
      return false;
    }
    // Lines of exactly 64 characters, then one that is shorter (possibly empty).
    std::string body;
    for (;;) {
      std::string line;
      if (!next_line(line)) return false;
      if (line.size() > kColumns) {
        fail(kMalformed);
        return false;
      }
      body += line;
      if (line.size() < kColumns) break;
    }
    std::optional<std::vector<uint8_t>> decoded = base64::decode_unpadded(body);
    if (!decoded) {
      fail(kMalformed);
      return false;
    }
    stanza.body = std::move(*decoded);
    header_.stanzas.push_back(std::move(stanza));
    return true;
  }

  Result<Header> read_mac(const std::string& line) {
    const std::vector<std::string> parts = split(line);
    if (parts.size() != 2 || parts[0] != kMacPrefix) return fail(kMalformed);
    const std::optional<std::vector<uint8_t>> mac = base64::decode_unpadded(parts[1]);
    if (!mac || mac->size() != kMacSize) return fail(kMalformed);
    std::copy(mac->begin(), mac->end(), header_.mac.begin());
    // The MAC covers the header up to the dashes, without the blank after them.
    header_.mac_input = text_.substr(0, text_.size() - line.size() - 1 + kMacPrefix.size());
    return header_;
  }

  LineInput& input_;
  std::string text_;
  Header header_;
  std::optional<Failure> failure_;
};

}  // namespace

Result<Header> read_header(LineInput& input) {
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
