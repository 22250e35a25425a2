// The destination file a pass is writing right now, so that whatever ends the program
// early (a failed write, a signal) can remove the incomplete file.
#pragma once

namespace quindora::incomplete_output {

// Remembers `path` (copied) as the file being written; only regular files are registered.
void set(const char* path);
// The pass finished its file, or removed it itself.
void clear();
// Removes the registered file, if any, and forgets it. Async-signal-safe.
void remove_now();

}  // namespace quindora::incomplete_output
