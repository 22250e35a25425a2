#include "terminal/glyph_probe.h"

#include "console/cp437.h"
#include "console/screen.h"

namespace quindora {

namespace {

constexpr char kEsc = '\x1b';
// Double horizontal line and medium shade, the glyphs of the screens' frames and fills.
constexpr uint8_t kBoxGlyph = 0xCD;
constexpr uint8_t kShadeGlyph = 0xB1;
constexpr std::string_view kReportCursor = "\x1b[6n";
// Keeps the probe's rows and columns within reason: a report is a handful of digits.
constexpr int kLargestPosition = 9999;

enum class Parse { kReport, kUnfinished, kNone };

// Reads the number at `at`; false when there is none or it is too large.
bool read_number(std::string_view s, size_t& at, int& value) {
  const size_t start = at;
  value = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
    value = value * 10 + (s[at] - '0');
    if (value > kLargestPosition) return false;
    ++at;
  }
  return at > start;
}

// A report ESC [ row ; column R at `at`: its end and position, a start that the next
// bytes may finish, or none.
Parse parse_report(std::string_view s, size_t at, size_t& end, int& row, int& column) {
  if (at + 1 >= s.size()) return Parse::kNone;  // a lone ESC is a key, not held
  if (s[at] != kEsc || s[at + 1] != '[') return Parse::kNone;
  size_t i = at + 2;
  if (i == s.size()) return Parse::kUnfinished;
  if (!read_number(s, i, row)) return Parse::kNone;
  if (i == s.size()) return Parse::kUnfinished;
  if (s[i++] != ';') return Parse::kNone;
  if (i == s.size()) return Parse::kUnfinished;
  if (!read_number(s, i, column)) return Parse::kNone;
  if (i == s.size()) return Parse::kUnfinished;
  if (s[i] != 'R') return Parse::kNone;
  end = i + 1;
  return Parse::kReport;
}

}  // namespace

std::string GlyphProbe::request() const {
  std::string out = colours_ ? ColourQuery::request() : std::string();
  out += kReportCursor;
  if (glyphs_) {
    append_utf8(out, cp437_to_unicode(kBoxGlyph));
    out += kReportCursor;
    append_utf8(out, cp437_to_unicode(kShadeGlyph));
    out += kReportCursor;
  }
  return out;
}

int GlyphProbe::cells_at_most() const {
  return colours_ ? kColumns : kCellsAtMost;
}

std::string GlyphProbe::take_reports(std::string_view bytes) {
  std::string input = held_ + (colours_ ? colours_->take_answers(bytes) : std::string(bytes));
  held_.clear();
  std::string rest;
  size_t at = 0;
  while (at < input.size()) {
    if (complete()) {
      rest.append(input, at);
      break;
    }
    size_t end = 0;
    int row = 0;
    int column = 0;
    switch (parse_report(input, at, end, row, column)) {
      case Parse::kReport:
        reports_.push_back({row, column});
        at = end;
        break;
      case Parse::kUnfinished:
        held_ = input.substr(at);
        return rest;
      case Parse::kNone:
        rest += input[at++];
        break;
    }
  }
  return rest;
}

std::string GlyphProbe::release_held() {
  std::string out;
  out.swap(held_);
  if (colours_) out += colours_->release_held();
  return out;
}

GlyphProbeResult GlyphProbe::result() const {
  GlyphProbeResult r;
  if (!complete()) return r;
  r.answered = true;
  r.row = reports_[0].row;
  r.column = reports_[0].column;
  if (colours_) r.colours = colours_->result();
  if (glyphs_) {
    const bool same_row = reports_[1].row == r.row && reports_[2].row == r.row;
    r.one_cell =
        same_row && reports_[1].column == r.column + 1 && reports_[2].column == r.column + 2;
  }
  return r;
}

}  // namespace quindora
