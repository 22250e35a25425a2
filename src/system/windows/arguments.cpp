#include "system/arguments.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "system/secret_memory.h"
#include "system/windows/wide_text.h"

namespace quindora {

// The arguments split from the UTF-16 command line by Windows' own rules, then converted;
// the wide copies are wiped at once. Windows keeps the command line itself where other
// processes may read it: the sequence typed after `-`, or in the dialog, stays private.
struct ProgramArguments::State {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

ProgramArguments::ProgramArguments(int argc, char** argv) : state_(std::make_unique<State>()) {
  State& s = *state_;
  int given = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &given);
  if (wide != nullptr) {
    // Room for all first: a vector that grows would leave copies behind.
    s.texts.reserve(static_cast<size_t>(given));
    for (int i = 0; i < given; ++i) {
      s.texts.push_back(windows::narrowed(wide[i]));
      secret_memory::wipe(wide[i], std::wcslen(wide[i]) * sizeof(wchar_t));
    }
    LocalFree(wide);
  } else {
    s.texts.assign(argv, argv + argc);
  }
  for (std::string& text : s.texts) s.pointers.push_back(text.data());
  s.pointers.push_back(nullptr);
}

ProgramArguments::~ProgramArguments() {
  for (std::string& text : state_->texts) secret_memory::wipe(text.data(), text.size());
}

int ProgramArguments::count() const {
  return static_cast<int>(state_->texts.size());
}

char** ProgramArguments::values() {
  return state_->pointers.data();
}

}  // namespace quindora
