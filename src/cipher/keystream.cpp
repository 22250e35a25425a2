#include "cipher/keystream.h"

#include <numeric>

namespace quindora {

namespace {

// One fixed-length add; the constant trip count lets the compiler vectorise it fully, with
// no scalar remainder, even at the cheapest cost model.
[[gnu::always_inline]] inline void add_block(uint8_t* __restrict data,
                                             const uint8_t* __restrict shift) {
  for (size_t i = 0; i < BlockTransform::kInner; ++i)
    data[i] = static_cast<uint8_t>(data[i] + shift[i]);
}

// The same add in 32-byte vectors, for processors that have them.
__attribute__((target("avx2"))) void add_inner_avx2(uint8_t* __restrict data,
                                                    const uint8_t* __restrict shift) {
  add_block(data, shift);
}

void add_inner_plain(uint8_t* __restrict data, const uint8_t* __restrict shift) {
  add_block(data, shift);
}

using AddInner = void (*)(uint8_t*, const uint8_t*);

// The add for this processor, asked of the processor itself when the program runs (a
// check of its own, since not every system's loader picks among copies of a function).
AddInner add_inner_for_this_processor() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? add_inner_avx2 : add_inner_plain;
}

void add_inner(uint8_t* data, const uint8_t* shift) {
  static const AddInner add = add_inner_for_this_processor();
  add(data, shift);
}

}  // namespace

Keystream derive_keystream(std::string_view sequence) {
  Keystream key;
  if (sequence.size() > kMaxSequence) sequence = sequence.substr(0, kMaxSequence);
  key.length = static_cast<int>(sequence.size());
  const unsigned check =
      std::accumulate(sequence.begin(), sequence.end(), static_cast<unsigned>(key.length),
                      [](unsigned sum, char c) { return (sum + static_cast<uint8_t>(c)) & 0xFF; });
  key.check = static_cast<uint8_t>(check);
  for (int entry = 0; entry < key.length; ++entry) {
    const auto c = static_cast<uint8_t>(sequence[static_cast<size_t>(key.length - 1 - entry)]);
    key.shifts.data()[entry] = static_cast<uint8_t>((c + check) & 0xFF);
  }
  return key;
}

BlockTransform::BlockTransform(const Keystream& key, Direction direction)
    : length_(static_cast<size_t>(key.length)),
      identity_(key.length == 0 || direction == Direction::kCopy) {
  if (identity_) return;
  inner_step_ = kInner % length_;
  tiled_ = Secret(kInner + kMaxSequence);
  for (size_t i = 0; i < tiled_.capacity(); ++i) {
    const uint8_t k = key.shift(i % length_);
    tiled_.data()[i] = direction == Direction::kEncrypt ? k : static_cast<uint8_t>(256 - k);
  }
}

BlockTransform::~BlockTransform() = default;

void BlockTransform::apply(uint8_t* data, size_t size) {
  if (!identity_) phase_ = apply_from(data, size, phase_);
}

void BlockTransform::apply_at(uint8_t* data, size_t size, uint64_t offset) const {
  if (!identity_) apply_from(data, size, static_cast<size_t>(offset % length_));
}

size_t BlockTransform::apply_from(uint8_t* data, size_t size, size_t phase) const {
  while (size >= kInner) {
    add_inner(data, tiled_.data() + phase);
    // Both terms are below length_: one subtraction instead of a division per inner block.
    phase += inner_step_;
    if (phase >= length_) phase -= length_;
    data += kInner;
    size -= kInner;
  }
  // The last, short piece.
  const uint8_t* shift = tiled_.data() + phase;
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(data[i] + shift[i]);
  return (phase + size) % length_;
}

}  // namespace quindora
