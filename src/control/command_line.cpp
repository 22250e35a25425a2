#include "control/command_line.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <optional>

#include "console/cp437.h"
#include "control/pass_screen.h"
#include "screens/usage.h"

namespace quindora {

namespace {

// The places of the arguments, after the program's name; the count of all that are needed.
enum Argument {
  kProgramName,
  kModeArg,
  kSourceArg,
  kDestinationArg,
  kSequenceArg,
  kArgumentsNeeded
};

void take_sequence(Request& request, char* argument) {
  std::string sequence = sequence_from_argument(argument);
  explicit_bzero(argument, std::strlen(argument));
  wipe_sequence(request);
  std::memcpy(request.sequence, sequence.data(), sequence.size());
  explicit_bzero(sequence.data(), sequence.size());
}

}  // namespace

Direction direction_of_mode(std::string_view mode) {
  if (mode.empty()) return Direction::kCopy;
  return direction_of_letter(mode.back()).value_or(Direction::kCopy);
}

std::string sequence_from_argument(std::string_view argument) {
  std::optional<std::string> converted = utf8_to_cp437(argument);
  std::string sequence(argument);
  if (converted) {
    // The CP437 text is shorter than its UTF-8: the tail it would leave goes first.
    explicit_bzero(sequence.data(), sequence.size());
    sequence.assign(converted->begin(), converted->end());
    // `sequence` holds a copy of its own; the converted text is wiped where it lies, which
    // assign() has not moved.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
    explicit_bzero(converted->data(), converted->size());
  }
  if (sequence.size() > kSequenceLength) {
    explicit_bzero(sequence.data() + kSequenceLength, sequence.size() - kSequenceLength);
    sequence.resize(kSequenceLength);
  }
  return sequence;
}

ProgramOutcome run_command_line(Request& request, Console& con, int argc, char** argv) {
  if (argc < kArgumentsNeeded) {
    showusage(con);
    return {kExitUsage, {}};
  }
  request.direction = direction_of_mode(argv[kModeArg]);
  request.source = argv[kSourceArg];
  request.destination = argv[kDestinationArg];
  take_sequence(request, argv[kSequenceArg]);

  const PassRequest pass = request.for_pass();
  const PassResult result = run_pass_on_screen(con, Road::kCommandLine, pass);
  wipe_sequence(request);
  if (result.failed()) {
    showusage(con);
    return {kExitFailed, failure_line(pass, result)};
  }
  con.cprintf(".-=)Returning to system(=-.\n\r");
  return {kExitDone, {}};
}

}  // namespace quindora
