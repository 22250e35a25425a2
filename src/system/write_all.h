// Writing a whole buffer to a descriptor. Async-signal-safe, so that signal handlers use it
// as well as the program.
#pragma once

#include <cstddef>
#include <string_view>

#include "system/failure.h"

namespace quindora {

// Writes all `size` bytes at `data` to `fd`, going on after short writes and EINTR, and
// waiting for a descriptor that would block. kWriteFailed with the error when the descriptor
// fails for good (a write that takes nothing counts as EIO).
Result<void> write_all(int fd, const void* data, size_t size);

inline Result<void> write_all(int fd, std::string_view bytes) {
  return write_all(fd, bytes.data(), bytes.size());
}

}  // namespace quindora
