// Opening files the way every file of the program is opened, on POSIX systems.
#pragma once

#include <sys/types.h>

#include <string>

namespace quindora {

// Opens `name` with `flags` (close-on-exec, never as the controlling terminal), going on
// after EINTR. -1 with errno set on failure; a name with a zero byte in it is EINVAL, since
// the system would open another file, the name cut at that byte.
int open_file(const std::string& name, int flags, mode_t mode = 0);

// The same for `name` in the folder open at `folder`.
int open_file_at(int folder, const std::string& name, int flags, mode_t mode = 0);

}  // namespace quindora
