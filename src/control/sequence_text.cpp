#include "control/sequence_text.h"

#include <utility>

#include "cipher/keystream.h"
#include "console/cp437.h"
#include "system/secret_memory.h"

namespace quindora {

SequenceFromText::SequenceFromText()
    : converted_(kMaxSequence), bytes_(kMaxSequence), given_(kMaxSequence) {}

SequenceFromText::~SequenceFromText() {
  // The decoder holds the last character it put together.
  secret_memory::wipe(&decoder_, sizeof decoder_);
}

void SequenceFromText::add(uint8_t byte) {
  if (byte == 0) zero_byte_ = true;
  bytes_.push_back(byte);  // past the 400th byte nothing more is kept
  if (given_.full()) {
    // Twice the room, the bytes moved over; the old pages are wiped as they go.
    Secret larger(given_.capacity() * 2);
    larger.append(given_.view());
    given_ = std::move(larger);
  }
  given_.push_back(byte);
  if (!converts_) return;
  const Utf8Decoder::Step step = decoder_.feed(byte);
  if (step == Utf8Decoder::Step::kInvalid) converts_ = false;
  if (step != Utf8Decoder::Step::kCharacter) return;
  const std::optional<uint8_t> code = unicode_to_cp437(decoder_.character());
  if (code)
    converted_.push_back(*code);
  else
    converts_ = false;
}

void SequenceFromText::add(std::string_view bytes) {
  for (const char c : bytes) add(static_cast<uint8_t>(c));
}

void SequenceFromText::finish(Secret& sequence) {
  const bool converted = converts_ && !decoder_.inside_character();
  sequence.clear();
  sequence.append((converted ? converted_ : bytes_).view());
}

void sequence_from_text(std::string_view text, Secret& sequence) {
  SequenceFromText from_text;
  from_text.add(text);
  from_text.finish(sequence);
}

}  // namespace quindora
