#include "system/terminal_modes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/posix/terminal_settings.h"
#include "system/reading.h"
#include "system/terminal_guard.h"

namespace quindora {

struct RawMode::Settings {
  termios found;
  termios raw;
};

RawMode::RawMode(int fd) : fd_(fd) {
  termios found{};
  if (isatty(fd) != 0 && tcgetattr(fd, &found) == 0)
    settings_ = std::make_unique<Settings>(Settings{found, found});
}

RawMode::~RawMode() {
  leave();
}

void RawMode::enter() {
  if (!settings_ || on_) return;
  termios& raw = settings_->raw;
  raw = settings_->found;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break is no interrupt
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as 13, as on the PC
  raw.c_iflag &= ~static_cast<tcflag_t>(INPCK);   // no parity checking
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // keep the eighth bit
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S and Ctrl-Q are keys
  raw.c_cflag |= CS8;                             // eight-bit characters
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the program shows what it wants
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // bytes at once, not lines
  raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl-V is a key
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);    // Ctrl-C and Ctrl-Z are keys
  raw.c_cc[VMIN] = 1;                             // a read waits for one byte...
  raw.c_cc[VTIME] = 0;                            // ...however long it takes
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return;
  on_ = true;
  terminal_guard::set_terminal_settings(fd_, &settings_->found, &raw);
}

void RawMode::leave() {
  if (!on_) return;
  if (terminal_guard::owns_terminal(fd_)) {
    tcflush(fd_, TCIFLUSH);
    tcsetattr(fd_, TCSANOW, &settings_->found);
  }
  on_ = false;
  terminal_guard::set_terminal_settings(-1, nullptr, nullptr);
}

struct EchoOff::Settings {
  termios found;
};

// The guard knows both settings, so an ending signal puts echo back, and a stop and resume
// switches it off again.
EchoOff::EchoOff(int fd) : fd_(fd) {
  termios found{};
  if (tcgetattr(fd_, &found) != 0) return;
  termios quiet = found;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  terminal_guard::set_terminal_settings(fd_, &found, &quiet);
  if (tcsetattr(fd_, TCSAFLUSH, &quiet) != 0) {
    terminal_guard::set_terminal_settings(-1, nullptr, nullptr);
    return;
  }
  settings_ = std::make_unique<Settings>(Settings{found});
}

EchoOff::~EchoOff() {
  if (!settings_) return;
  tcsetattr(fd_, TCSANOW, &settings_->found);
  terminal_guard::set_terminal_settings(-1, nullptr, nullptr);
}

Result<size_t> EchoOff::read_byte(uint8_t& byte) {
  return read_some(fd_, &byte, 1);
}

bool is_terminal(int fd) {
  return isatty(fd) != 0;
}

bool terminal_size(int fd, int& columns, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

int open_terminal_for_prompts(int in_fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(in_fd);
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return fd;
}

}  // namespace quindora
