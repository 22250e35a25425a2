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

  // Leaves the output's first `size` bytes for write_start() and has the writes go on after
  // them, so that a header known only at the end can still stand first. False where the
  // output is written in order only (a pipe, a device, standard output): nothing moved.
  virtual bool reserve_start(size_t /*size*/) { return false; }
  // Writes the bytes reserved at the start, once the rest is written; false, with errno
  // set, when that failed.
  virtual bool write_start(const uint8_t* /*data*/, size_t /*size*/) { return false; }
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
