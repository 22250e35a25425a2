// Writing a whole buffer to a descriptor. Async-signal-safe, so that signal handlers use it
// as well as the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quindora {

// Writes all `size` bytes at `data` to `fd`, going on after short writes and EINTR, and
// waiting for a descriptor that would block. False, with errno set, when the descriptor
// fails for good (a write that takes nothing counts as EIO).
bool write_all(int fd, const void* data, size_t size);

// write_all() for a descriptor known to be no console (a destination, asked once when it
// was opened): the bytes go as they are, without asking the system on every write.
bool write_all_unconverted(int fd, const void* data, size_t size);

// For a regular file: moves `fd`'s offset to `offset` bytes from the file's start (false,
// with errno set, when it cannot), and writes all `size` bytes at `offset` without moving
// the descriptor's own offset. Not async-signal-safe on every system.
bool seek_from_start(int fd, uint64_t offset);
bool write_all_at(int fd, const void* data, size_t size, uint64_t offset);

inline bool write_all(int fd, std::string_view bytes) {
  return write_all(fd, bytes.data(), bytes.size());
}

}  // namespace quindora
