/*
 * Pages are zeroed and locked in the allocating constructor and end in release(), which wipes,
 * unlocks and frees them in that order. A move hands over pointer, counts and lock flag together,
 * so one object owns the pages. Writers keep size_ within capacity_, which append() relies on when
 * it subtracts.
 */
#include "system/secret.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "system/secret_memory.h"

namespace quindora {

namespace {

// Whole pages, so that no other data shares a page that is locked and unlocked with it:
// locks on one page do not stack, the first unlock would release them all.
size_t rounded_to_pages(size_t size) {
  // Rounds up: 1 and 4096 both give 4096, 4097 gives 8192.
  return (size + secret_memory::kPageAlignment - 1) / secret_memory::kPageAlignment *
         secret_memory::kPageAlignment;
}

constexpr std::align_val_t kAlignment{secret_memory::kPageAlignment};

}  // namespace

Secret::Secret(size_t capacity) : capacity_(capacity) {
  if (capacity == 0) return;
  const size_t bytes = rounded_to_pages(capacity);
  data_ = static_cast<uint8_t*>(::operator new(bytes, kAlignment));
  std::fill_n(data_, bytes, 0);
  // A refusal is only recorded, so that release() unlocks just what was locked.
  locked_ = secret_memory::lock(data_, bytes);
}

Secret::~Secret() {
  release();
}

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      locked_(std::exchange(other.locked_, false)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this == &other) return *this;
  release();
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  locked_ = std::exchange(other.locked_, false);
  return *this;
}

bool Secret::push_back(uint8_t byte) {
  if (full()) return false;
  data_[size_++] = byte;
  return true;
}

size_t Secret::append(std::string_view bytes) {
  // With capacity 10 and size 7, five bytes offered add three.
  const size_t taken = std::min(bytes.size(), capacity_ - size_);
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), taken, data_ + size_);
  size_ += taken;
  return taken;
}

void Secret::resize(size_t size) {
  if (size > capacity_) throw std::length_error("a secret resized beyond its capacity");
  if (size < size_) secret_memory::wipe(data_ + size, size_ - size);
  size_ = size;
}

void Secret::clear() {
  // Bytes past size_ may have been written through data(), so they go too.
  if (data_ != nullptr) secret_memory::wipe(data_, capacity_);
  size_ = 0;
}

bool operator==(const Secret& a, const Secret& b) {
  if (a.size_ != b.size_) return false;
  uint8_t differ = 0;
  // Differences gather in one byte, and equal sizes are compared to the end.
  for (size_t i = 0; i < a.size_; ++i) differ |= static_cast<uint8_t>(a.data_[i] ^ b.data_[i]);
  return differ == 0;
}

void Secret::release() {
  if (data_ == nullptr) return;
  const size_t bytes = rounded_to_pages(capacity_);
  // Wiped while still locked, so the contents are gone before the pages may be swapped.
  secret_memory::wipe(data_, bytes);
  if (locked_) secret_memory::unlock(data_, bytes);
  ::operator delete(data_, kAlignment);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  locked_ = false;
}

}  // namespace quindora
