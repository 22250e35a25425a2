// The destination file a pass is writing right now, so that whatever ends the program
// early (a failed write, a signal) can remove the incomplete file.
#pragma once

namespace quindora::incomplete_output {

// Remembers the file `name` (copied) in the folder open at `folder` as the file being
// written (a path, with the folder of relative names). The folder stays open until clear().
void set(int folder, const char* name);
// The pass finished its file, or removed it itself.
void clear();
// Removes the registered file, if any, and forgets it. Async-signal-safe.
void remove_now();

// The pass has put its destination in place, whole (renamed over the old file, or closed
// it): a signal that ends the program from then on finds the work done, and says so. The
// next pass's destination forgets it as it opens.
void set_written(bool written);
// Async-signal-safe.
bool written();

}  // namespace quindora::incomplete_output
