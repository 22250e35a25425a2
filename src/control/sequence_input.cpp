#include "control/sequence_input.h"

#include <string.h>  // strerror

#include <string_view>

#include "control/sequence_text.h"
#include "system/files.h"
#include "system/reading.h"
#include "system/secret.h"
#include "system/terminal_modes.h"
#include "system/write_all.h"

namespace quindora {

namespace {

// Reads one line into `text`, a byte at a time from `read_byte` (1, 0 at the end), up to
// the line end ("\n" or "\r\n") or the input's end. The whole line counts, however long:
// the conversion decides on all of it.
template <class ReadByte>
Result<void> read_line(ReadByte read_byte, SequenceFromText& text) {
  bool carriage_return = false;  // held back: it may be the line end's first half
  for (;;) {
    uint8_t byte = 0;
    const Result<size_t> n = read_byte(byte);
    if (!n) return n.error();
    if (*n == 0 || byte == '\n') return {};
    if (carriage_return) text.add('\r');
    carriage_return = byte == '\r';
    if (!carriage_return) text.add(byte);
  }
}

// A line of a pipe or file, read a byte at a time so that nothing after it is taken.
Result<void> read_line(int fd, SequenceFromText& text) {
  return read_line([fd](uint8_t& byte) { return read_some(fd, &byte, 1); }, text);
}

Result<void> read_from_terminal(Request& request, int in_fd, bool twice,
                                std::string_view prompt_text) {
  const int prompt = open_terminal_for_prompts(in_fd);
  auto say = [prompt](std::string_view text) {
    if (prompt >= 0) write_all(prompt, text);
  };
  SequenceFromText first, second;
  Result<void> read = {};
  {
    EchoOff quiet(in_fd);
    const auto typed = [&quiet](uint8_t& byte) { return quiet.read_byte(byte); };
    say(prompt_text);
    read = read_line(typed, first);
    say("\r\n");
    if (read && twice) {
      say("Enter the sequence once more: ");
      read = read_line(typed, second);
      say("\r\n");
    }
  }
  if (prompt >= 0) close_file(prompt);
  if (!read) return read.error();
  if (first.holds_zero_byte() || second.holds_zero_byte())
    return Failure{PassOutcome::kSequenceHasNul, 0};
  first.finish(request.sequence);
  if (twice) {
    Secret again(kSequenceCapacity);
    second.finish(again);
    // The age passphrase is the bytes typed: they must agree beyond the sequence's 400 too.
    if (!(again == request.sequence) || !(first.bytes_as_given() == second.bytes_as_given())) {
      wipe_sequence(request);
      return Failure{PassOutcome::kSequencesDiffer, 0};
    }
  }
  set_passphrase(request, first.bytes_as_given().view());
  return {};
}

}  // namespace

Result<void> read_sequence(Request& request, int in_fd, bool twice) {
  if (is_terminal(in_fd))
    return read_from_terminal(request, in_fd, twice, "Enter your Quindorall Sequence: ");
  SequenceFromText line;
  if (const Result<void> read = read_line(in_fd, line); !read) return read;
  if (line.holds_zero_byte()) return Failure{PassOutcome::kSequenceHasNul, 0};
  line.finish(request.sequence);
  set_passphrase(request, line.bytes_as_given().view());
  return {};
}

Result<void> read_key_file_passphrase(Request& holder, int in_fd, std::string_view prompt) {
  if (is_terminal(in_fd)) return read_from_terminal(holder, in_fd, false, prompt);
  return read_sequence(holder, in_fd, false);
}

// Every outcome has its case and no default, so that the compiler names a new one. A read
// fails with the system's error, whatever outcome the reading gave it.
std::string sequence_failure_text(const Failure& failure) {
  switch (failure.outcome) {
    case PassOutcome::kSequenceHasNul:
      return "the sequence holds a zero byte, which no sequence may hold";
    case PassOutcome::kSequencesDiffer:
      return "the two sequences typed differ";
    case PassOutcome::kDone:
    case PassOutcome::kEmptySequence:
    case PassOutcome::kOpenSourceFailed:
    case PassOutcome::kReadFailed:
    case PassOutcome::kSameFile:
    case PassOutcome::kTerminal:
    case PassOutcome::kOpenDestinationFailed:
    case PassOutcome::kWriteFailed:
    case PassOutcome::kNotDurable:
    case PassOutcome::kSealFailed:
    case PassOutcome::kOpenSealedFailed:
    case PassOutcome::kWrongSequence:
    case PassOutcome::kDamaged:
    case PassOutcome::kNotSealed:
    case PassOutcome::kCostRefused:
    case PassOutcome::kNotForSequence:
    case PassOutcome::kNotForKey:
    case PassOutcome::kNoIdentityMatches:
    case PassOutcome::kNoPostQuantum:
    case PassOutcome::kSealRefusedByLibrary:
    case PassOutcome::kOpenRefusedByLibrary:
    case PassOutcome::kLooksSealed:
      break;
  }
  return std::string("cannot read the sequence: ") + strerror(failure.error);
}

}  // namespace quindora
