#include "system/terminal_modes.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "system/windows/console_settings.h"

namespace quindora {

namespace {

HANDLE handle_of(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool console_mode(int fd, DWORD& mode) {
  const HANDLE handle = handle_of(fd);
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

struct RawMode::Settings {
  DWORD found;
};

RawMode::RawMode(int fd) : fd_(fd) {
  DWORD found = 0;
  if (console_mode(fd, found)) settings_ = std::make_unique<Settings>(Settings{found});
}

RawMode::~RawMode() {
  leave();
}

// Key events one by one, Ctrl-C among them, and the buffer's size changes; no line
// editing, no echo, no mouse, and no selection with the mouse that would freeze the
// program while it writes.
bool RawMode::enter() {
  if (!settings_ || on_) return on_;
  if (!SetConsoleMode(handle_of(fd_), ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS)) return false;
  on_ = true;
  terminal_guard::set_console_input_mode(handle_of(fd_), settings_->found);
  return true;
}

// Keys typed meanwhile were meant for the program: they are discarded.
void RawMode::leave() {
  if (!on_) return;
  FlushConsoleInputBuffer(handle_of(fd_));
  SetConsoleMode(handle_of(fd_), settings_->found);
  on_ = false;
  terminal_guard::set_console_input_mode(INVALID_HANDLE_VALUE, 0);
}

struct EchoOff::Settings {
  DWORD found;
  UINT code_page;
};

// The console's own line editing and Ctrl-C stay; the line arrives as UTF-8.
EchoOff::EchoOff(int fd) : fd_(fd) {
  DWORD found = 0;
  if (!console_mode(fd, found)) return;
  const DWORD quiet =
      (found | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD{ENABLE_ECHO_INPUT};
  terminal_guard::set_console_input_mode(handle_of(fd), found);
  if (!SetConsoleMode(handle_of(fd), quiet)) {
    terminal_guard::set_console_input_mode(INVALID_HANDLE_VALUE, 0);
    return;
  }
  settings_ = std::make_unique<Settings>(Settings{found, GetConsoleCP()});
  SetConsoleCP(CP_UTF8);
}

EchoOff::~EchoOff() {
  if (!settings_) return;
  SetConsoleCP(settings_->code_page);
  SetConsoleMode(handle_of(fd_), settings_->found);
  terminal_guard::set_console_input_mode(INVALID_HANDLE_VALUE, 0);
}

bool is_terminal(int fd) {
  DWORD mode = 0;
  return console_mode(fd, mode);
}

bool terminal_size(int fd, int& columns, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle_of(fd), &info)) return false;
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return columns > 0 && rows > 0;
}

// The console's own screen, whatever standard output is.
int open_terminal_for_prompts(int) {
  return _open("CONOUT$", _O_WRONLY | _O_BINARY);
}

}  // namespace quindora
