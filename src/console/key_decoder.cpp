#include "console/key_decoder.h"

namespace quindora {

// Interim decoder: every byte is its own key until sequences are decoded.
void KeyDecoder::feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) keys_.push_back(data[i]);
}

void KeyDecoder::elapsed(int ms) { waited_ms_ += ms; }

std::optional<int> KeyDecoder::next_key() {
  if (keys_.empty()) return std::nullopt;
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace quindora
