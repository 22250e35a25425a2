// The keystream a sequence makes, and the block-wise transform that shifts file bytes by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cipher/direction.h"
#include "system/secret.h"

namespace quindora {

constexpr int kMaxSequence = 400;

// `shifts[0..length)` is the sequence reversed, each character raised by the check byte
// (length plus the sum of all codes, modulo 256). The last character gives entry 0.
struct Keystream {
  Secret shifts{kMaxSequence};
  int length = 0;
  uint8_t check = 0;
  uint8_t shift(size_t entry) const { return shifts.data()[entry]; }
};

// Characters past the 400th are ignored; callers cut the sequence before.
Keystream derive_keystream(std::string_view sequence);

// Shifts a stream of bytes, block after block, by the keystream: byte i of the stream is
// raised (encrypt) or lowered (unencrypt) by entry i modulo the keystream's length.
//
// The keystream is laid out repeated over kInner + length bytes, so every full inner block is
// one fixed-length add of a window of that table, which the compiler turns into vector adds.
class BlockTransform {
 public:
  static constexpr size_t kInner = 4096;

  BlockTransform(const Keystream& key, Direction direction);
  ~BlockTransform();
  BlockTransform(const BlockTransform&) = delete;
  BlockTransform& operator=(const BlockTransform&) = delete;

  // Transforms `data` in place as the next `size` bytes of the stream.
  void apply(uint8_t* data, size_t size);
  // The same for the `size` bytes at `offset` of the stream, on any thread.
  void apply_at(uint8_t* data, size_t size, uint64_t offset) const;

 private:
  // Transforms from the phase given, and returns the phase after.
  size_t apply_from(uint8_t* data, size_t size, size_t phase) const;

  Secret tiled_;  // kInner + kMaxSequence bytes: the shift of stream byte phase_ + i
  size_t length_ = 0;
  size_t inner_step_ = 0;  // kInner modulo length_: how far one inner block moves the phase
  size_t phase_ = 0;       // stream position modulo length_
  bool identity_ = true;
};

}  // namespace quindora
