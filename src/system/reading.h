// Reading a source that may be a file or a pipe: one read, a read until a buffer is full,
// and waiting for a pipe that stays silent until the reader is no longer wanted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quindora {

// One read of up to `size` bytes, going on after EINTR: the count, 0 at the end, -1 with
// errno set after an error.
ptrdiff_t read_some(int fd, uint8_t* data, size_t size);

// Waits until `fd` can be read without blocking (true; an error counts, the read tells
// it) or `stop` is raised (false). A file is readable at once; a pipe can stay silent for
// as long as its writer likes.
bool wait_readable(int fd, const std::atomic<bool>& stop);

// A read of `fd` never waits for data to come: a file on a disk, which needs no wait before
// each read. Asked once, when a source is opened.
bool never_waits(int fd);

// Reads until `size` bytes came, or the end: the count, fewer only at the end. -1 with
// errno set after an error; -1 with errno ECANCELED when `stop` (if given) was raised while
// the read waited.
ptrdiff_t read_full(int fd, uint8_t* data, size_t size, const std::atomic<bool>* stop = nullptr);

}  // namespace quindora
