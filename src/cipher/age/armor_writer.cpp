/*
 * Turns a stream of bytes into age armor on another sink. Input is cut into 48-byte groups, each
 * encoded as one base64 line, and a group not yet full stays in pending_ between calls. The begin
 * line goes out once, with whichever of write() or finish() comes first. finish() has to be the
 * last call, as it flushes the remainder and adds the end line.
 */
#include "cipher/age/armor_writer.h"

#include <algorithm>
#include <cstring>

#include "cipher/age/armor.h"
#include "cipher/age/base64.h"

namespace quindora::age {

namespace {

// 48 bytes make one line of 64 characters.
constexpr size_t kLineBytes = 48;

std::string padded(std::span<const uint8_t> bytes) {
  std::string text = base64::encode_unpadded(bytes);
  while (text.size() % 4 != 0) text += '=';
  return text;
}

}  // namespace

bool ArmorWriter::emit(std::string& text) {
  if (text.empty()) return true;
  return out_.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool ArmorWriter::write(const uint8_t* data, size_t size) {
  std::string text;
  if (!begun_) {
    text = std::string(kArmorBegin) + "\n";
    begun_ = true;
  }
  // A line takes 65 characters with its LF. The extra one covers a line that pending bytes help to
  // fill: 47 pending and 49 new bytes make two lines, though 49 / 48 is 1.
  text.reserve(text.size() + (size / kLineBytes + 1) * 65);
  while (size > 0) {
    const size_t take = std::min(size, kLineBytes - pending_size_);
    std::memcpy(pending_ + pending_size_, data, take);
    pending_size_ += take;
    data += take;
    size -= take;
    if (pending_size_ == kLineBytes) {
      text += padded({pending_, kLineBytes}) + "\n";
      pending_size_ = 0;
    }
  }
  return emit(text);
}

bool ArmorWriter::finish() {
  std::string text;
  // With no data written, the armor is still complete: the begin line, then the end line.
  if (!begun_) text = std::string(kArmorBegin) + "\n";
  begun_ = true;
  if (pending_size_ > 0) text += padded({pending_, pending_size_}) + "\n";
  pending_size_ = 0;
  text += std::string(kArmorEnd) + "\n";
  return emit(text);
}

}  // namespace quindora::age
