#include "control/command_line.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <optional>

#include "cipher/pass.h"
#include "console/cp437.h"
#include "screens/usage.h"

namespace quindora {

namespace {

constexpr int kModeArg = 1;
constexpr int kSourceArg = 2;
constexpr int kDestinationArg = 3;
constexpr int kSequenceArg = 4;
constexpr int kArgumentsNeeded = 5;  // the program's name and four arguments

void take_sequence(State& state, char* argument) {
  std::string sequence = sequence_from_argument(argument);
  explicit_bzero(argument, std::strlen(argument));
  explicit_bzero(state.quindorall, sizeof state.quindorall);
  std::memcpy(state.quindorall, sequence.data(), sequence.size());
  explicit_bzero(sequence.data(), sequence.size());
}

}  // namespace

void take_mode(State& state, std::string_view mode) {
  const int last = mode.empty() ? 0 : static_cast<signed char>(mode.back());
  state.doit = last;
  state.unencrypt = (last == 'u' || last == 'U') ? 1 : 0;
  state.encrypt = (last == 'e' || last == 'E') ? 1 : 0;
}

std::string sequence_from_argument(std::string_view argument) {
  std::optional<std::string> converted = utf8_to_cp437(argument);
  std::string sequence(argument);
  if (converted) {
    // The CP437 text is shorter than its UTF-8: the tail it would leave goes first.
    explicit_bzero(sequence.data(), sequence.size());
    sequence.assign(converted->begin(), converted->end());
    // The analyser takes the copy above for a reallocation of `converted`; it is not one.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
    explicit_bzero(converted->data(), converted->size());
  }
  if (sequence.size() > kSequenceLength) {
    explicit_bzero(sequence.data() + kSequenceLength, sequence.size() - kSequenceLength);
    sequence.resize(kSequenceLength);
  }
  return sequence;
}

int run_command_line(State& state, Console& con, int argc, char** argv) {
  if (argc < kArgumentsNeeded) {
    showusage(con);
    return kExitUsage;
  }
  take_mode(state, argv[kModeArg]);
  state.namein = argv[kSourceArg];
  state.nameout = argv[kDestinationArg];
  take_sequence(state, argv[kSequenceArg]);

  const int result = Quindorall(state, con, 1);
  explicit_bzero(state.quindorall, sizeof state.quindorall);
  if (result != 0) {
    showusage(con);
    return kExitFailed;
  }
  con.cprintf(".-=)Returning to system(=-.\n\r");
  return kExitDone;
}

}  // namespace quindora
