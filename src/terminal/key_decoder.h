// Turns the bytes a terminal sends into PC key codes. Pure: it is fed the bytes and the
// time that passed, and reads no terminal or clock of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/utf8.h"

namespace quindora {

// The bytes a terminal sends for one key, and the key (console/keys.h).
struct KeyString {
  std::string bytes;
  int key;
};

class KeyDecoder {
 public:
  struct Options {
    // The strings of the terminal's own description (terminal/terminfo_keys.h). Where the
    // bytes read are one of them, its key wins over what the decoder knows of itself. A
    // string is left out when two keys claim it, and so is one that is neither a single
    // control byte nor an escape sequence.
    std::vector<KeyString> key_strings;
    // Byte 0x0A is Enter (input from a pipe or a file), or the character 10 (a terminal in
    // raw mode, whose Enter sends 0x0D).
    bool line_feed_is_enter = true;
  };

  KeyDecoder() : KeyDecoder(Options{}) {}
  explicit KeyDecoder(const Options& options);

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
    kString,         // inside an OSC, DCS or APC string
    kStringEscape,   // after ESC inside such a string, where ESC \ ends it
    kUtf8,           // inside a multi-byte UTF-8 character
  };
  static constexpr size_t kModes = 8;
  static_assert(static_cast<size_t>(Mode::kUtf8) + 1 == kModes);
  using Step = void (KeyDecoder::*)(uint8_t);
  static const std::array<Step, kModes> kSteps;  // what each mode does with the next byte

  void take(uint8_t byte);
  void take_string(uint8_t byte);
  void take_ground(uint8_t byte);
  void take_escape(uint8_t byte);
  void take_csi(uint8_t byte);
  void take_linux_function(uint8_t byte);
  void take_ss3(uint8_t byte);
  void take_string_escape(uint8_t byte);
  void take_utf8(uint8_t byte);
  void start_utf8(uint8_t lead, bool alt);
  void start_escape();
  void start_sequence(Mode mode);
  void add_parameter(uint8_t byte);
  void finish_csi(uint8_t final_byte);
  void finish_ss3(uint8_t final_byte);
  void finish_alt(uint8_t byte);
  // The key of `byte` read on its own, between keys.
  int single_byte_key(uint8_t byte) const;
  // The key of the terminal's own string that the sequence read so far is, if it is one.
  std::optional<int> terminal_key() const;
  // True when a string of the terminal's own is longer than the sequence read so far and
  // begins with it.
  bool terminal_key_goes_on() const;
  // Emits the terminal's own key for the sequence just ended, or else `known`, or nothing
  // when `known` is 0.
  void finish_sequence(int known);
  // Drops the unfinished sequence and reads `byte` afresh, as the start of what follows.
  void abandon(uint8_t byte);
  void emit(int key) { keys_.push_back(key); }

  // Parameter bytes are kept up to this many; a longer sequence is swallowed as unknown.
  static constexpr size_t kMaxParameters = 16;
  // The bytes of a sequence are kept up to this many, to be matched with the terminal's own
  // strings; no key string is longer.
  static constexpr size_t kMaxSequence = 24;

  std::vector<KeyString> key_strings_;
  bool line_feed_is_enter_;
  Mode mode_ = Mode::kGround;
  std::string sequence_;  // the bytes of the escape sequence being read, ESC first
  std::array<uint8_t, kMaxParameters> parameters_{};
  size_t parameter_count_ = 0;
  bool unknown_ = false;  // the sequence being read decodes to no key
  Utf8Decoder utf8_;
  bool alt_character_ = false;  // the character follows ESC (Alt held) and is swallowed
  int waited_ms_ = 0;
  std::deque<int> keys_;
};

}  // namespace quindora
