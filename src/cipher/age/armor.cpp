#include "cipher/age/armor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "cipher/age/base64.h"

namespace quindora::age {

namespace {

constexpr size_t kColumns = 64;
// A line of data with a CR and its LF; longer ones are refused unread.
constexpr size_t kLineLimit = kColumns + 2;

// A line without its line end: LF, or CR LF.
std::string without_cr(std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

bool is_armor_whitespace(uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
         byte == '\f';
}

bool ArmorReader::fail() {
  malformed_ = true;
  return false;
}

bool ArmorReader::read_error(int error) {
  error_ = error;
  return false;
}

bool ArmorReader::begin() {
  started_ = true;
  uint8_t byte = 0;
  size_t lead = 0;
  for (;;) {
    const Result<size_t> n = input_.read(&byte, 1);
    if (!n) return read_error(n.error().error);
    if (*n == 0 || lead > kArmorLeadLimit) return fail();
    if (!is_armor_whitespace(byte)) break;
    ++lead;
  }
  LineInput::Line line = input_.read_line(kLineLimit);
  if (line.end == LineInput::LineEnd::error) return read_error(line.error);
  if (line.end != LineInput::LineEnd::line) return fail();
  // The first byte, read above, and the rest of the line.
  const bool begins = static_cast<char>(byte) == kArmorBegin.front() &&
                      without_cr(std::move(line.text)) == kArmorBegin.substr(1);
  return begins ? true : fail();
}

// After the end line: whitespace only, and no more of it than before the first line. A
// pipe that stays open is read until `stop` is raised.
bool ArmorReader::only_whitespace_follows(const std::atomic<bool>* stop) {
  uint8_t block[kArmorLeadLimit + 1];
  const Result<size_t> n = input_.read(block, sizeof block, stop);
  if (!n) return read_error(n.error().error);
  if (*n > kArmorLeadLimit || !std::all_of(block, block + *n, is_armor_whitespace)) return fail();
  return true;
}

// Decodes the next line into `decoded_`; false at the end line (finished_) or on a fault.
bool ArmorReader::next_line(const std::atomic<bool>* stop) {
  LineInput::Line line = input_.read_line(kLineLimit, stop);
  if (line.end == LineInput::LineEnd::error) return read_error(line.error);
  if (line.end == LineInput::LineEnd::too_long) return fail();
  const bool had_line_end = line.end == LineInput::LineEnd::line;
  // A CR LF file that lost its last LF ends the end line with a CR alone.
  const std::string text = without_cr(std::move(line.text));
  if (text == kArmorEnd) {
    finished_ = true;
    if (had_line_end) only_whitespace_follows(stop);
    return false;
  }
  // A data line after the short one, a line without its end, an empty or long line.
  if (last_data_ || !had_line_end || text.empty() || text.size() > kColumns) return fail();
  const std::optional<std::vector<uint8_t>> bytes = base64::decode_padded(text);
  if (!bytes) return fail();
  // Padding and a short line can only end the data.
  last_data_ = text.size() < kColumns || text.back() == '=';
  decoded_ = *bytes;
  at_ = 0;
  return true;
}

Result<size_t> ArmorReader::read(uint8_t* buf, size_t size, const std::atomic<bool>* stop) {
  if (!started_) begin();
  size_t done = 0;
  while (done < size && !malformed_ && error_ == 0) {
    if (at_ == decoded_.size()) {
      if (finished_ || !next_line(stop)) break;
      continue;
    }
    const size_t take = std::min(size - done, decoded_.size() - at_);
    std::memcpy(buf + done, decoded_.data() + at_, take);
    at_ += take;
    done += take;
  }
  if (malformed_) return Failure{PassOutcome::kReadFailed, EBADMSG};
  if (error_ != 0) return Failure{PassOutcome::kReadFailed, error_};
  return done;
}

}  // namespace quindora::age
