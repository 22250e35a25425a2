/*
 * Writes a descriptor sink's bytes by handing them to write_all.
 */
#include "cipher/sink.h"

#include "system/write_all.h"

namespace quindora {

bool DescriptorSink::write(const uint8_t* data, size_t size) {
  return write_all(fd_, data, size);
}

}  // namespace quindora
