#include "control/sequence_input.h"

#include <fcntl.h>
#include <string.h>  // strerror
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "console/terminal_guard.h"
#include "control/command_line.h"
#include "system/secret_memory.h"
#include "system/write_all.h"

namespace quindora {

namespace {

// Bytes of a line that are kept: 400 characters of up to four UTF-8 bytes each. The rest
// of a longer line is read and dropped, as the conversion would cut it anyway.
constexpr size_t kLineKept = kSequenceLength * 4;

// One line of input, in memory that is locked and wiped.
class SecretLine {
 public:
  SecretLine() { secret_memory::lock(bytes_, sizeof bytes_); }
  ~SecretLine() {
    secret_memory::wipe(bytes_, sizeof bytes_);
    secret_memory::unlock(bytes_, sizeof bytes_);
  }
  SecretLine(const SecretLine&) = delete;
  SecretLine& operator=(const SecretLine&) = delete;

  // Reads up to the line end or the input's end, a byte at a time so that nothing after
  // the line is taken from a pipe. False with errno set on a read error.
  bool read(int fd) {
    size_ = 0;
    for (;;) {
      char byte = 0;
      const ssize_t n = ::read(fd, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0 || byte == '\n') break;
      if (size_ < kLineKept) bytes_[size_++] = byte;
    }
    if (size_ > 0 && bytes_[size_ - 1] == '\r') --size_;
    if (size_ == kLineKept) drop_cut_character();
    return true;
  }

  std::string_view text() const { return {bytes_, size_}; }

 private:
  // A line cut at kLineKept may end inside a UTF-8 character, which would make the whole
  // text fail to convert: the incomplete character goes.
  void drop_cut_character() {
    size_t lead = size_;
    while (lead > 0 && (static_cast<unsigned char>(bytes_[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return;
    const auto first = static_cast<unsigned char>(bytes_[lead - 1]);
    const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (size_ - (lead - 1) < length) size_ = lead - 1;
  }

  char bytes_[kLineKept] = {};
  size_t size_ = 0;
};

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

void store(Request& request, std::string_view line) {
  std::string sequence = sequence_from_argument(line);
  wipe_sequence(request);
  std::memcpy(request.sequence, sequence.data(), sequence.size());
  secret_memory::wipe(sequence.data(), sequence.size());
  set_passphrase(request, line);
}

SequenceReading read_from_terminal(Request& request, int in_fd, bool twice) {
  const int prompt = open_prompt(in_fd);
  auto say = [prompt](std::string_view text) {
    if (prompt >= 0) write_all(prompt, text);
  };
  SecretLine first, second;
  bool read_ok = true;
  {
    const EchoOff quiet(in_fd);
    say("Enter your Quindorall Sequence: ");
    read_ok = first.read(in_fd);
    say("\r\n");
    if (read_ok && twice) {
      say("Enter the sequence once more: ");
      read_ok = second.read(in_fd);
      say("\r\n");
    }
  }
  const int error = errno;
  if (prompt >= 0) ::close(prompt);
  errno = error;
  if (!read_ok) return read_error();
  if (twice && first.text() != second.text()) return failed("the two sequences typed differ");
  store(request, first.text());
  return {true, {}};
}

}  // namespace

SequenceReading read_sequence(Request& request, int in_fd, bool twice) {
  if (isatty(in_fd)) return read_from_terminal(request, in_fd, twice);
  SecretLine line;
  if (!line.read(in_fd)) return read_error();
  store(request, line.text());
  return {true, {}};
}

}  // namespace quindora
