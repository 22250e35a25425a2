// Turns the bytes a terminal sends into PC key codes. Pure: it is fed bytes and the time
// that passed, so it can be tested and fuzzed without a terminal or a clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace quindora {

class KeyDecoder {
 public:
  // Bytes as read from the terminal, in order.
  void feed(const uint8_t* data, size_t size);
  // `ms` milliseconds passed without a new byte: an unfinished sequence may now resolve
  // (a lone Escape becomes the Escape key).
  void elapsed(int ms);
  // The next decoded key (console/keys.h).
  std::optional<int> next_key();
  // True while bytes are held that wait for more input or for time to pass.
  bool waiting() const { return mode_ != Mode::kGround; }

  // How long a lone Escape waits for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 40;

 private:
  enum class Mode {
    kGround,         // between keys
    kEscape,         // after ESC
    kCsi,            // after ESC [, reading parameters up to the final byte
    kLinuxFunction,  // after ESC [ [, the Linux console's F1 to F5
    kSs3,            // after ESC O
    kString,         // inside an OSC, DCS, SOS, PM or APC string
    kStringEscape,   // after ESC inside such a string, where ESC \ ends it
    kUtf8,           // inside a multi-byte UTF-8 character
  };

  void take(uint8_t byte);
  void take_ground(uint8_t byte);
  void take_escape(uint8_t byte);
  void take_csi(uint8_t byte);
  void take_linux_function(uint8_t byte);
  void take_ss3(uint8_t byte);
  void take_string_escape(uint8_t byte);
  void take_utf8(uint8_t byte);
  void start_utf8(uint8_t lead, bool alt);
  void start_sequence(Mode mode);
  void add_parameter(uint8_t byte);
  void finish_csi(uint8_t final_byte);
  void finish_ss3(uint8_t final_byte);
  // Drops the unfinished sequence and reads `byte` afresh, as the start of what follows.
  void abandon(uint8_t byte);
  void emit(int key) { keys_.push_back(key); }

  // Parameter bytes are kept up to this many; a longer sequence is swallowed as unknown.
  static constexpr size_t kMaxParameters = 16;

  Mode mode_ = Mode::kGround;
  std::array<uint8_t, kMaxParameters> parameters_{};
  size_t parameter_count_ = 0;
  bool unknown_ = false;  // the sequence being read decodes to no key
  char32_t code_point_ = 0;
  int continuation_left_ = 0;
  uint8_t continuation_low_ = 0x80;  // range of the next continuation byte
  uint8_t continuation_high_ = 0xBF;
  bool alt_character_ = false;  // the character follows ESC (Alt held) and is swallowed
  int waited_ms_ = 0;
  std::deque<int> keys_;
};

}  // namespace quindora
