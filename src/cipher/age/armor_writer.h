// The age armor written: the binary file as strict PEM, "-----BEGIN AGE ENCRYPTED FILE-----",
// base64 with padding in lines of 64 characters, "-----END AGE ENCRYPTED FILE-----".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cipher/sink.h"

namespace quindora::age {

class ArmorWriter : public Sink {
 public:
  explicit ArmorWriter(Sink& out) : out_(out) {}

  // Writes the whole lines that `data` completes; the rest waits for more, or for finish().
  bool write(const uint8_t* data, size_t size) override;
  // The last line and the end line; false, with errno set, when that write failed.
  bool finish();

 private:
  bool emit(std::string& text);

  Sink& out_;
  uint8_t pending_[48] = {};  // bytes of a line not yet complete
  size_t pending_size_ = 0;
  bool begun_ = false;
};

}  // namespace quindora::age
