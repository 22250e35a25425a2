// Where an engine writes what it made, in order: the pass's destination
// (cipher/destination_sink.h), or a descriptor, a test's collector.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quindora {

class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all `size` bytes; false, with errno set, when that failed.
  virtual bool write(const uint8_t* data, size_t size) = 0;
};

// A sink that is a descriptor the caller opened (a test's file, a benchmark's).
class DescriptorSink : public Sink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool write(const uint8_t* data, size_t size) override;

 private:
  int fd_;
};

}  // namespace quindora
