// Leaves the terminal usable whatever ends or stops the program: signal handlers that put
// back the terminal's settings and pen from state prepared in advance, then let the signal
// take its course; and the events (resize, resume) that the terminal device acts on.
//
// Handlers do only async-signal-safe work: write a prepared byte string, tcsetattr, run
// the given cleanup, write one line to standard error, re-raise with the default action.
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT   restore, cleanup, "quindora: interrupted", end
//   and every other signal whose       by the signal (a shell shows 128 plus its number)
//   default ends the process (SIGUSR1,
//   SIGALRM, SIGXCPU, real-time, ...)
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL,   restore, cleanup, "quindora: internal error", end
//   SIGABRT and std::terminate         by the signal
//   SIGPIPE                            ignored: the write fails with EPIPE and says so
//   SIGTSTP                            restore, stop; when continued: raw mode again and
//                                      a repaint of the whole screen
//   SIGCONT, SIGWINCH                  a flag and a wake-up for the device
// A handler on its way out never waits for the terminal: its writes give up after half a
// second (output stopped by Ctrl-S, say), and it changes the terminal's settings only in
// the foreground. Its line is tried once after that, whatever the time spent, without
// blocking; once the pass's destination is written (incomplete_output::written()) the line
// says so: "quindora: interrupted, but the destination was already written".
#pragma once

#include <string_view>

namespace quindora::terminal_guard {

// Installs the handlers. `cleanup` (may be null) runs inside a handler before the program
// ends: only async-signal-safe work, such as removing an incomplete destination file.
void install(void (*cleanup)());
// The handlers that were there before back, and all prepared state forgotten.
void uninstall();

// The terminal's settings, which a handler puts back, are told by the terminal's modes as
// they change them (system/terminal_modes.h).
// The bytes a handler writes to `fd` to put pen, modes and cursor back (see
// Renderer::leave_abruptly); `fd` -1 or empty bytes: nothing to write. Long strings are cut.
void set_restore_bytes(int fd, std::string_view bytes);
// The text cursor of Windows' console on `fd` as the console device found it, its height in
// percent of a cell and whether it shows, which a handler puts back; `fd` -1 forgets it.
// A terminal's cursor comes back with the restore bytes: on POSIX this does nothing.
void set_console_cursor(int fd, unsigned long height_percent, bool visible);

// Readable while a resize or a resume waits to be taken; -1 before install().
int wake_fd();
// True once for each resize or resume since the last call; drains the wake-up.
bool take_resized();
bool take_resumed();

// Brackets every write of a frame to the terminal. False once the terminal has been
// restored (the program is ending or stopping): nothing is to be written then, and
// end_output() is not called. A handler that restores the terminal while another thread
// is inside the brackets waits for it (a short while at most), so the restore bytes come
// after that frame, never before it.
bool begin_output();
void end_output();

// True when this process may change the settings of terminal `fd`: it is the terminal's
// foreground job, or the terminal is not its controlling one.
bool owns_terminal(int fd);

// What a handler does to the terminal, done now (for std::terminate). Only the first call
// after the terminal was last handed to the program does anything.
void restore_terminal();

}  // namespace quindora::terminal_guard
