// Memory for keys and plaintext: kept out of swap where the system allows it, and wiped
// before it is given back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quindora::sealed {

class SecureBuffer {
 public:
  // `size` bytes, page-aligned and zeroed. Locking into memory is tried and may fail (the
  // limit on locked memory is often small); the wiping does not depend on it. Throws
  // std::bad_alloc when there is no memory.
  explicit SecureBuffer(size_t size);
  ~SecureBuffer();
  SecureBuffer(SecureBuffer&& other) noexcept;
  SecureBuffer& operator=(SecureBuffer&&) = delete;
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
  bool locked_;
};

}  // namespace quindora::sealed
