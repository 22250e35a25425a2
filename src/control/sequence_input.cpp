#include "control/sequence_input.h"

#include <fcntl.h>
#include <string.h>  // strerror
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "control/sequence_text.h"
#include "system/secret.h"
#include "system/write_all.h"
#include "terminal/terminal_guard.h"

namespace quindora {

namespace {

// Reads one line of `fd` into `text`, up to the line end ("\n" or "\r\n") or the input's
// end, a byte at a time so that nothing after the line is taken from a pipe. The whole
// line counts, however long: the conversion decides on all of it. False with errno set
// on a read error.
bool read_line(int fd, SequenceFromText& text) {
  bool carriage_return = false;  // held back: it may be the line end's first half
  for (;;) {
    uint8_t byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0 || byte == '\n') return true;
    if (carriage_return) text.add('\r');
    carriage_return = byte == '\r';
    if (!carriage_return) text.add(byte);
  }
}

// The terminal of `in_fd` for the prompts: that very terminal opened for writing, since
// standard input may be open for reading only; -1 when it cannot be opened.
int open_prompt(int in_fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(in_fd);
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return fd;
}

// Echo off while the sequence is typed: the line editing and the signal keys stay. The
// terminal guard knows both settings, so an ending signal puts echo back and a stop and
// resume switches it off again.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    terminal_guard::set_terminal_settings(fd_, &saved_, &quiet);
    on_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    if (!on_) terminal_guard::set_terminal_settings(-1, nullptr, nullptr);
  }
  ~EchoOff() {
    if (!on_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    terminal_guard::set_terminal_settings(-1, nullptr, nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool on_ = false;
};

SequenceReading failed(std::string line) {
  return {false, "quindora: " + std::move(line)};
}

SequenceReading read_error() {
  return failed(std::string("cannot read the sequence: ") + strerror(errno));
}

SequenceReading zero_byte() {
  return failed("the sequence holds a zero byte, which no sequence may hold");
}

SequenceReading read_from_terminal(Request& request, int in_fd, bool twice) {
  const int prompt = open_prompt(in_fd);
  auto say = [prompt](std::string_view text) {
    if (prompt >= 0) write_all(prompt, text);
  };
  SequenceFromText first, second;
  bool read_ok = true;
  {
    const EchoOff quiet(in_fd);
    say("Enter your Quindorall Sequence: ");
    read_ok = read_line(in_fd, first);
    say("\r\n");
    if (read_ok && twice) {
      say("Enter the sequence once more: ");
      read_ok = read_line(in_fd, second);
      say("\r\n");
    }
  }
  const int error = errno;
  if (prompt >= 0) ::close(prompt);
  errno = error;
  if (!read_ok) return read_error();
  if (first.holds_zero_byte() || second.holds_zero_byte()) return zero_byte();
  first.finish(request.sequence);
  if (twice) {
    Secret again(kSequenceCapacity);
    second.finish(again);
    if (!(again == request.sequence)) {
      wipe_sequence(request);
      return failed("the two sequences typed differ");
    }
  }
  return {true, {}};
}

}  // namespace

SequenceReading read_sequence(Request& request, int in_fd, bool twice) {
  if (isatty(in_fd)) return read_from_terminal(request, in_fd, twice);
  SequenceFromText line;
  if (!read_line(in_fd, line)) return read_error();
  if (line.holds_zero_byte()) return zero_byte();
  line.finish(request.sequence);
  return {true, {}};
}

}  // namespace quindora
