// One cipher pass over a file: the status lines, the running byte count, the closing lines,
// and the error panel when a file cannot be opened, read or written.
#pragma once

#include <string_view>

#include "console/console.h"
#include "control/state.h"

namespace quindora {

// Bytes read and written at a time.
constexpr size_t kPassBlock = 256 * 1024;

// Reads state.namein, shifts every byte by the keystream of state.quindorall (per
// state.encrypt / state.unencrypt) into state.nameout, writing in the current window.
// `arg` 0 (interactive) waits for a key after the closing lines and after an error panel;
// 1 (command line) never waits. Returns 0 when the pass ran to its end or the sequence is
// empty, 1 after an error panel. With `arg` 1 a failure also leaves its line for standard
// error in state.failure.
int Quindorall(State& state, Console& con, int arg);

// One status line: `buf` in blue on brown, filled out with blanks to 27 cells, then "\n\r".
void progress(Console& con, std::string_view buf);

// The error panel on a cleared window: `buf` and blanks up to 41 cells, then the system's
// text for the error and blanks up to 39 cells, all in yellow on red. Counts in state.doit
// as it fills (39 afterwards, or the text's length when longer); waits for a key when `arg`
// is 0. Returns 1.
int showerr(State& state, Console& con, std::string_view buf, std::string_view text, int arg);

}  // namespace quindora
