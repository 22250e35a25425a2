#include "control/command_line.h"

#include <cstring>
#include <string>
#include <utility>

#include "control/about.h"
#include "control/key_arguments.h"
#include "control/key_input.h"
#include "control/pass_screen.h"
#include "control/screen_output.h"
#include "control/sequence_input.h"
#include "control/sequence_text.h"
#include "screens/usage.h"
#include "system/secret_memory.h"
#include "system/standard_descriptors.h"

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

// The sequence argument into the request, then wiped where it stands, so that the
// process's visible command line no longer shows it.
void take_sequence(Request& request, char* argument) {
  const size_t length = std::strlen(argument);
  sequence_from_text({argument, length}, request.sequence);
  set_passphrase(request, {argument, length});
  secret_memory::wipe(argument, length);
}

// What a pass that ran to its end tells standard error besides the screen.
ProgramOutcome outcome_of_pass(const PassRequest& pass, const PassResult& result, bool copies) {
  if (result.outcome == PassOutcome::kEmptySequence)
    return {kExitFailed, "quindora: nothing was written: the sequence is empty", {}};
  ProgramOutcome done{kExitDone, {}, {}};
  if (copies)
    done.notices.push_back("quindora: " + pass.destination +
                           ": an unencrypted copy of the source: the mode names no direction");
  return done;
}

// A sealed identity file's passphrase, asked as the sequence is for "-".
bool ask_key_file_passphrase(const std::string&, Request& holder, std::string& failure) {
  const Result<void> reading = read_key_file_passphrase(
      holder, kStandardInput, "Enter the passphrase of the identity file: ");
  if (!reading) failure = sequence_failure_text(reading.error());
  return reading.has_value();
}

// The sequence from its argument, or read for "-"; false with the outcome to end with.
bool take_or_read_sequence(Request& request, Console& con, char* argument,
                           ProgramOutcome& refusal) {
  if (std::strcmp(argument, kReadSequenceArgument) != 0) {
    take_sequence(request, argument);
    return true;
  }
  // Typed twice when it makes a file, so that a typing slip cannot lock the file away.
  const bool makes_file =
      request.direction == Direction::kEncrypt || request.direction == Direction::kSeal;
  const Result<void> reading = read_sequence(request, kStandardInput, makes_file);
  if (reading) return true;
  show_usage(con);
  refusal = {kExitFailed, "quindora: " + sequence_failure_text(reading.error()), {}};
  return false;
}

}  // namespace

bool mode_names_direction(std::string_view mode) {
  return !mode.empty() && direction_of_letter(mode.back()).has_value();
}

bool mode_is_refused(std::string_view mode) {
  return mode.size() > kLongestCopyMode && !mode_names_direction(mode);
}

std::string refused_mode_line(std::string_view mode) {
  return "quindora: " + std::string(mode) +
         ": no such mode: its last letter is e to encrypt, u to unencrypt or open a sealed "
         "file, or s to seal (upper case too, with / or - before it if you like)";
}

Direction direction_of_mode(std::string_view mode) {
  if (mode.empty()) return Direction::kCopy;
  return direction_of_letter(mode.back()).value_or(Direction::kCopy);
}

int screen_descriptor(int argc, char** argv) {
  if (argc < kArgumentsNeeded) return kStandardOutput;
  return screen_descriptor_for(argv[kDestinationArg]);
}

ProgramOutcome run_command_line(Request& request, Console& con, int argc, char** argv) {
  if (argc < kArgumentsNeeded) {
    show_usage(con);
    std::string about = argc > kModeArg ? about_line(argv[kModeArg]) : std::string();
    if (about.empty()) return {kExitUsage, {}};
    ProgramOutcome answered{kExitDone, {}};
    answered.output_line = std::move(about);
    return answered;
  }
  // Refused before the sequence is read or asked for: the file would be copied in plain.
  if (mode_is_refused(argv[kModeArg])) {
    show_usage(con);
    return {kExitUsage, refused_mode_line(argv[kModeArg])};
  }
  request.direction = direction_of_mode(argv[kModeArg]);
  request.source = argv[kSourceArg];
  request.destination = argv[kDestinationArg];
  // Key options are read and their files loaded before any file of the pass is opened.
  const KeyArguments keys =
      parse_key_arguments(request.direction, mode_names_direction(argv[kModeArg]), argc, argv);
  std::vector<std::string> warnings;
  if (keys.used) {
    if (!keys.refusal.empty()) {
      show_usage(con);
      return {kExitUsage, keys.refusal};
    }
    KeyLoading loading = load_key_arguments(keys, request, ask_key_file_passphrase);
    warnings = loading.warnings;
    if (!loading.ok()) {
      wipe_sequence(request);
      show_usage(con);
      return {loading.passphrase_failed ? kExitFailed : kExitUsage, loading.failure, warnings};
    }
  }
  ProgramOutcome refusal;
  if (!keys.used || keys.sequence_index >= 0) {
    const int sequence_arg = keys.used ? keys.sequence_index : kSequenceArg;
    if (!take_or_read_sequence(request, con, argv[sequence_arg], refusal)) return refusal;
  }

  const PassRequest pass = request.for_pass();
  const PassResult result = secret_memory::run_then_wipe_stack(
      [&] { return run_pass_on_screen(con, Road::kCommandLine, pass); });
  wipe_sequence(request);
  if (result.failed()) {
    show_usage(con);
    ProgramOutcome failed{kExitFailed, failure_line(pass, result), warnings};
    if (result.left_incomplete) failed.notices.push_back(incomplete_line(pass));
    return failed;
  }
  con.cprintf(".-=)Returning to system(=-.\n\r");
  ProgramOutcome done = outcome_of_pass(pass, result, !mode_names_direction(argv[kModeArg]));
  done.notices.insert(done.notices.begin(), warnings.begin(), warnings.end());
  return done;
}

}  // namespace quindora
