#include "system/terminal_modes.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "system/reading.h"
#include "system/secret_memory.h"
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
void RawMode::enter() {
  if (!settings_ || on_) return;
  if (!SetConsoleMode(handle_of(fd_), ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS)) return;
  on_ = true;
  terminal_guard::set_console_input_mode(handle_of(fd_), settings_->found);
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
  // One typed character's UTF-8 bytes, handed out one at a time, and wiped as they go.
  uint8_t pending[4] = {};
  int pending_size = 0;
  int pending_at = 0;
  bool ended = false;
};

// The console's own line editing and Ctrl-C stay.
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
  settings_ = std::make_unique<Settings>(Settings{found});
}

EchoOff::~EchoOff() {
  if (!settings_) return;
  secret_memory::wipe(settings_->pending, sizeof settings_->pending);
  SetConsoleMode(handle_of(fd_), settings_->found);
  terminal_guard::set_console_input_mode(INVALID_HANDLE_VALUE, 0);
}

namespace {

// Ctrl-Z, which a console line reads as the end of the input.
constexpr wchar_t kEndOfInput = 0x1A;

int put_utf8(char32_t ch, uint8_t* out) {
  if (ch < 0x80) {
    out[0] = static_cast<uint8_t>(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (ch >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
    return 2;
  }
  if (ch < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (ch >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (ch >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((ch >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
  return 4;
}

}  // namespace

// The console's characters, read as UTF-16 (the console's bytes would be in its code
// page), both halves of a surrogate pair together; a lone half is U+FFFD.
Result<size_t> EchoOff::read_byte(uint8_t& byte) {
  if (!settings_) return read_some(fd_, &byte, 1);
  Settings& s = *settings_;
  if (s.pending_at == s.pending_size) {
    if (s.ended) return size_t{0};
    wchar_t units[2] = {};
    DWORD got = 0;
    if (!ReadConsoleW(handle_of(fd_), &units[0], 1, &got, nullptr))
      return Failure{PassOutcome::kReadFailed, EIO};
    char32_t ch = units[0];
    if (got == 0 || ch == kEndOfInput) {
      s.ended = true;
      return size_t{0};
    }
    if (ch >= 0xD800 && ch < 0xDC00 && ReadConsoleW(handle_of(fd_), &units[1], 1, &got, nullptr) &&
        got == 1 && units[1] >= 0xDC00 && units[1] < 0xE000)
      ch = 0x10000 + ((ch - 0xD800) << 10) + (units[1] - 0xDC00);
    else if (ch >= 0xD800 && ch < 0xE000)
      ch = 0xFFFD;
    s.pending_size = put_utf8(ch, s.pending);
    s.pending_at = 0;
    secret_memory::wipe(units, sizeof units);
    ch = 0;
  }
  byte = s.pending[s.pending_at];
  s.pending[s.pending_at++] = 0;
  return size_t{1};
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
