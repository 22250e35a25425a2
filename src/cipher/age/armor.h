// The age armor, decoded strictly as the format asks (RFC 7468's strict form, label
// "AGE ENCRYPTED FILE"): the binary file comes out as it is read, with no look ahead
// beyond a line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cipher/age/line_input.h"

namespace quindora::age {

inline constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";
// Whitespace accepted before the first line, and after the last.
inline constexpr size_t kArmorLeadLimit = 1024;

bool is_armor_whitespace(uint8_t byte);

class ArmorReader {
 public:
  explicit ArmorReader(Pull armored) : input_(std::move(armored)) {}

  // The decoded bytes: up to `size`, fewer only at the end of the armor. -1 with errno on a
  // read error; -1 with errno EBADMSG and malformed() true when the armor breaks a rule.
  ptrdiff_t read(uint8_t* buf, size_t size, const std::atomic<bool>* stop = nullptr);
  bool malformed() const { return malformed_; }

 private:
  bool begin();
  bool next_line(const std::atomic<bool>* stop);
  bool fail();
  bool read_error(int error);
  bool only_whitespace_follows(const std::atomic<bool>* stop);

  LineInput input_;
  std::vector<uint8_t> decoded_;
  size_t at_ = 0;
  bool started_ = false;
  bool last_data_ = false;  // the last data line was read: the end line must follow
  bool finished_ = false;
  bool malformed_ = false;
  int error_ = 0;
};

}  // namespace quindora::age
