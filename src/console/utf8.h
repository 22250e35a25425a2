// UTF-8 decoded one byte at a time, as it arrives from a terminal or lies in a text.
#pragma once

#include <cstdint>

namespace quindora {

// Takes only the shortest forms of the code points up to U+10FFFF, without surrogates.
class Utf8Decoder {
 public:
  enum class Step {
    kNeedMore,   // the byte began or continued a character
    kCharacter,  // the byte completed a character: see character()
    kInvalid,    // the byte cannot stand here; the decoder is back between characters and
                 // the byte is not taken (a broken-off character's byte may begin another)
  };

  Step feed(uint8_t byte);
  char32_t character() const { return character_; }
  // True while a character waits for its continuation bytes.
  bool inside_character() const { return left_ > 0; }
  void reset() { left_ = 0; }

 private:
  Step begin(uint8_t lead);

  char32_t character_ = 0;
  int left_ = 0;        // continuation bytes still to come
  uint8_t low_ = 0x80;  // range of the next continuation byte
  uint8_t high_ = 0xBF;
};

}  // namespace quindora
