#include "cipher/sealed/secure_buffer.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace quindora::sealed {

namespace {

constexpr std::align_val_t kPageAlign{4096};

}  // namespace

SecureBuffer::SecureBuffer(size_t size)
    : data_(static_cast<uint8_t*>(::operator new(size == 0 ? 1 : size, kPageAlign))),
      size_(size),
      locked_(size > 0 && sodium_mlock(data_, size) == 0) {
  std::memset(data_, 0, size_);
}

SecureBuffer::~SecureBuffer() {
  if (data_ == nullptr) return;
  // Unlocking wipes the bytes first; memory that could not be locked is wiped here.
  if (!locked_ || sodium_munlock(data_, size_) != 0) sodium_memzero(data_, size_);
  ::operator delete(data_, kPageAlign);
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), locked_(other.locked_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.locked_ = false;
}

}  // namespace quindora::sealed
