// The program's whole state: what the dialog or the command line fills in and the pass reads.
#pragma once

#include <string>

namespace quindora {

// Values `doit` takes between the dialog and the loop.
constexpr int kRunPass = 0;
constexpr int kBackToStart = 1;
constexpr int kLeave = 49;

constexpr int kSequenceSize = 401;  // 400 characters and the terminating zero

struct State {
  int doit = 0;       // request state of the dialog; scratch counter of the error panel
  int encrypt = 0;    // 1: the pass adds the keystream
  int unencrypt = 0;  // 1: the pass subtracts it
  std::string namein;   // source file name, as the system is to open it
  std::string nameout;  // destination file name
  char quindorall[kSequenceSize] = {};  // the sequence, CP437, zero-terminated

  // Filled by a pass that failed: one line for standard error once the screen is final.
  std::string failure;
};

}  // namespace quindora
