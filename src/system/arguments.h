// The program's command-line arguments as UTF-8 texts, the program's name first: as the
// system gave them on POSIX systems; on Windows, from the command line's own UTF-16,
// whatever the console's code page would have made of it.
#pragma once

#include <memory>

namespace quindora {

class ProgramArguments {
 public:
  // `argc` and `argv` as main() received them.
  ProgramArguments(int argc, char** argv);
  // Wipes what was converted.
  ~ProgramArguments();
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  int count() const;
  // Zero-terminated texts that may be written (the sequence is wiped where it stands),
  // count() of them and a null pointer after them.
  char** values();

  struct State;  // the system's side

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quindora
