// Where an engine writes what it made, in order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quindora {

class Output {
 public:
  virtual ~Output() = default;
  // Writes all `size` bytes; false, with errno set, when that failed.
  virtual bool write(const uint8_t* data, size_t size) = 0;
};

// An output that is a descriptor the caller opened (a test's file, a benchmark's).
class DescriptorOutput : public Output {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  bool write(const uint8_t* data, size_t size) override;

 private:
  int fd_;
};

}  // namespace quindora
