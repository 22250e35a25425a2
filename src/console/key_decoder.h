// Turns the bytes a terminal sends into PC key codes. Pure: it is fed bytes and the time
// that passed, so it can be tested and fuzzed without a terminal or a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace quindora {

class KeyDecoder {
 public:
  // Bytes as read from the terminal, in order.
  void feed(const uint8_t* data, size_t size);
  // `ms` milliseconds passed without a new byte: an unfinished sequence may now resolve
  // (a lone Escape becomes the Escape key).
  void elapsed(int ms);
  // The next decoded key: 1..255, or kExtendedKey + scan code (see console/device.h).
  std::optional<int> next_key();
  // True while bytes are held that wait for more input or for time to pass.
  bool waiting() const { return !pending_.empty(); }

  // How long a lone Escape waits for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 40;

 private:
  std::string pending_;
  std::deque<int> keys_;
  int waited_ms_ = 0;
};

}  // namespace quindora
