/*
 * Decides whether the arguments from the fourth on are key options and, if they are, turns them
 * into a KeyArguments value. The entry point tests the fourth argument, then the mode, then has
 * the collector walk the arguments, and last rejects options that do not fit the mode. The first
 * error found ends the parse and travels as text in the refusal field. No file is opened here:
 * values are kept as given.
 */
#include "control/key_arguments.h"

#include <algorithm>
#include <string_view>

namespace quindora {

namespace {

constexpr int kFirstKeyArgument = 4;
constexpr std::string_view kValueOptions[] = {"-r", "-R", "-i"};
constexpr std::string_view kArmor = "-a";

bool takes_value(std::string_view argument) {
  return std::find(std::begin(kValueOptions), std::end(kValueOptions), argument) !=
         std::end(kValueOptions);
}

KeyArguments refused(KeyArguments keys, std::string_view argument, std::string_view why) {
  keys.refusal = "quindora: " + std::string(argument) + ": " + std::string(why);
  return keys;
}

// The options as they stand, before they are checked against the mode.
KeyArguments collect(int argc, char** argv, bool sealing) {
  KeyArguments keys;
  keys.used = true;
  // "-a SEQUENCE": one value after -a that is not an option.
  if (sealing && argv[kFirstKeyArgument] == kArmor && !takes_value(argv[kFirstKeyArgument + 1])) {
    keys.armored = true;
    keys.sequence_index = kFirstKeyArgument + 1;
    if (argc > kFirstKeyArgument + 2)
      return refused(keys, argv[kFirstKeyArgument + 2],
                     "nothing may follow the sequence: to seal to keys give -r or -R instead");
    return keys;
  }
  for (int i = kFirstKeyArgument; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == kArmor) {
      keys.armored = true;
    } else if (takes_value(argument)) {
      if (i + 1 >= argc) return refused(keys, argument, "a value must follow it");
      // The letter is the character after the dash. The ++i steps over the value so that the loop
      // does not read it as an option: in "-r -a" the "-a" becomes the value of -r.
      keys.options.push_back({argument[1], argv[++i]});
    } else {
      return refused(keys, argument,
                     "no such option: the options are -r RECIPIENT, -R FILE, -i FILE and -a");
    }
  }
  return keys;
}

bool has(const KeyArguments& keys, char letter) {
  return std::any_of(keys.options.begin(), keys.options.end(),
                     [letter](const KeyOption& option) { return option.letter == letter; });
}

std::string named(char letter) {
  return std::string("-") + letter;
}

}  // namespace

KeyArguments parse_key_arguments(Direction direction, bool names_direction, int argc, char** argv) {
  // With argc 5 the fourth argument stands alone, so even "-a" there comes back as unused.
  if (argc <= kFirstKeyArgument + 1) return {};
  const std::string_view fourth = argv[kFirstKeyArgument];
  if (fourth != kArmor && !takes_value(fourth)) return {};

  const bool sealing = names_direction && direction == Direction::kSeal;
  const bool opening = names_direction && direction == Direction::kUnencrypt;
  if (!sealing && !opening) {
    KeyArguments keys;
    keys.used = true;
    return refused(keys, fourth,
                   "keys are for age files only: s to seal to them, u to open with identities");
  }
  KeyArguments keys = collect(argc, argv, sealing);
  if (!keys.refusal.empty()) return keys;
  if (sealing && has(keys, 'i'))
    return refused(keys, "-i",
                   "an identity file opens a file (u); to seal to a key give -r RECIPIENT or -R "
                   "FILE");
  if (opening) {
    for (const char letter : {'r', 'R'})
      if (has(keys, letter))
        return refused(keys, named(letter),
                       "a recipient is for sealing (s); to open a file give its identity file: "
                       "-i FILE");
    if (keys.armored)
      return refused(keys, kArmor, "armor is written when sealing (s); u reads it unasked");
  }
  return keys;
}

}  // namespace quindora
