// The one home of secrets in memory: the sequence, the keystream and what it makes of the
// data. A Secret owns whole pages of its own, kept out of swap where the system allows it,
// and wipes them when it is cleared, shrunk, moved from or destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quindora {

class Secret {
 public:
  // Holds nothing and can hold nothing; a moved-from Secret is one too.
  Secret() = default;
  // Room for `capacity` bytes, all zero, size 0. Throws std::bad_alloc when there is no
  // memory; locking it into memory is tried and may be refused (see locked()).
  explicit Secret(size_t capacity);
  ~Secret();
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  // The bytes in use are [data(), data() + size()); the whole capacity may be written, and
  // resize() then takes what was written into use.
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == capacity_; }
  // False when the system refused to keep the pages out of swap.
  bool locked() const { return locked_; }

  // The bytes in use as characters; a zero byte is a character like any other.
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // Adds one byte; false, and nothing added, when the Secret is full.
  bool push_back(uint8_t byte);
  // Adds as many of `bytes` as there is room for; the count added.
  size_t append(std::string_view bytes);
  // Takes the first `size` bytes into use (at most the capacity: more throws
  // std::length_error). Bytes given up are wiped; bytes taken up keep what was written there.
  void resize(size_t size);
  // Wipes the whole capacity; size 0.
  void clear();

  // The same bytes in use, compared without stopping at the first difference.
  friend bool operator==(const Secret& a, const Secret& b);

 private:
  void release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool locked_ = false;
};

}  // namespace quindora
