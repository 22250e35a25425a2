#include "control/sequence_input.h"

#include <string.h>  // strerror

#include <cerrno>
#include <string_view>

#include "control/sequence_text.h"
#include "system/files.h"
#include "system/reading.h"
#include "system/secret.h"
#include "system/terminal_modes.h"
#include "system/write_all.h"

namespace quindora {

namespace {

// Reads one line into `text`, a byte at a time from `read_byte` (1, 0 at the end, -1 on
// an error), up to the line end ("\n" or "\r\n") or the input's end. The whole line
// counts, however long: the conversion decides on all of it. False with errno set on a
// read error.
template <class ReadByte>
bool read_line(ReadByte read_byte, SequenceFromText& text) {
  bool carriage_return = false;  // held back: it may be the line end's first half
  for (;;) {
    uint8_t byte = 0;
    const int n = read_byte(byte);
    if (n < 0) return false;
    if (n == 0 || byte == '\n') return true;
    if (carriage_return) text.add('\r');
    carriage_return = byte == '\r';
    if (!carriage_return) text.add(byte);
  }
}

// A line of a pipe or file, read a byte at a time so that nothing after it is taken.
bool read_line(int fd, SequenceFromText& text) {
  return read_line(
      [fd](uint8_t& byte) { return static_cast<int>(read_some(fd, &byte, 1)); },
      text);
}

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
  const int prompt = open_terminal_for_prompts(in_fd);
  auto say = [prompt](std::string_view text) {
    if (prompt >= 0) write_all(prompt, text);
  };
  SequenceFromText first, second;
  bool read_ok = true;
  {
    EchoOff quiet(in_fd);
    const auto typed = [&quiet](uint8_t& byte) { return quiet.read_byte(byte); };
    say("Enter your Quindorall Sequence: ");
    read_ok = read_line(typed, first);
    say("\r\n");
    if (read_ok && twice) {
      say("Enter the sequence once more: ");
      read_ok = read_line(typed, second);
      say("\r\n");
    }
  }
  const int error = errno;
  if (prompt >= 0) close_file(prompt);
  errno = error;
  if (!read_ok) return read_error();
  if (first.holds_zero_byte() || second.holds_zero_byte()) return zero_byte();
  first.finish(request.sequence);
  if (twice) {
    Secret again(kSequenceCapacity);
    second.finish(again);
    // The age passphrase is the bytes typed: they must agree beyond the sequence's 400 too.
    if (!(again == request.sequence) || !(first.bytes_as_given() == second.bytes_as_given())) {
      wipe_sequence(request);
      return failed("the two sequences typed differ");
    }
  }
  set_passphrase(request, first.bytes_as_given().view());
  return {true, {}};
}

}  // namespace

SequenceReading read_sequence(Request& request, int in_fd, bool twice) {
  if (is_terminal(in_fd)) return read_from_terminal(request, in_fd, twice);
  SequenceFromText line;
  if (!read_line(in_fd, line)) return read_error();
  if (line.holds_zero_byte()) return zero_byte();
  line.finish(request.sequence);
  set_passphrase(request, line.bytes_as_given().view());
  return {true, {}};
}

}  // namespace quindora
