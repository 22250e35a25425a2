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

  // Leaves the sink's first `size` bytes for write_start() and has the writes go on after
  // them, so that a header known only at the end can still stand first. False where the
  // sink is written in order only (a pipe, a device, standard output): nothing moved.
  virtual bool reserve_start(size_t /*size*/) { return false; }
  // Writes the bytes reserved at the start, once the rest is written; false, with errno
  // set, when that failed.
  virtual bool write_start(const uint8_t* /*data*/, size_t /*size*/) { return false; }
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
