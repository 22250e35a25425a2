#include "console/utf8.h"

namespace quindora {

Utf8Decoder::Step Utf8Decoder::feed(uint8_t byte) {
  if (left_ == 0) return begin(byte);
  if (byte < low_ || byte > high_) {
    left_ = 0;
    return Step::kInvalid;
  }
  character_ = (character_ << 6) | (byte & 0x3F);
  low_ = 0x80;
  high_ = 0xBF;
  return --left_ > 0 ? Step::kNeedMore : Step::kCharacter;
}

// A lead byte tells how many continuation bytes follow and, for its first one, the range
// that rules out overlong forms, surrogates and code points above U+10FFFF.
Utf8Decoder::Step Utf8Decoder::begin(uint8_t lead) {
  low_ = 0x80;
  high_ = 0xBF;
  if (lead < 0x80) {
    character_ = lead;
    return Step::kCharacter;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    left_ = 1;
    character_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    left_ = 2;
    character_ = lead & 0x0F;
    if (lead == 0xE0) low_ = 0xA0;
    if (lead == 0xED) high_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    left_ = 3;
    character_ = lead & 0x07;
    if (lead == 0xF0) low_ = 0x90;
    if (lead == 0xF4) high_ = 0x8F;
  } else {
    return Step::kInvalid;
  }
  return Step::kNeedMore;
}

}  // namespace quindora
