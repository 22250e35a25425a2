#include "system/arguments.h"

namespace quindora {

// The system's own texts, used where they stand: wiping the sequence there also takes it
// out of what other processes can read of the command line.
struct ProgramArguments::State {
  int argc;
  char** argv;
};

ProgramArguments::ProgramArguments(int argc, char** argv)
    : state_(std::make_unique<State>(State{argc, argv})) {}

ProgramArguments::~ProgramArguments() = default;

int ProgramArguments::count() const {
  return state_->argc;
}

char** ProgramArguments::values() {
  return state_->argv;
}

}  // namespace quindora
