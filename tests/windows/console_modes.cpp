// Runs a command line in this very console and writes to RESULT_FILE whether the
// console's input mode, output mode and cursor were the same after it as before:
// "restored", or what differs; then the command's status.
//   usage: console_modes RESULT_FILE COMMAND [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
};

ConsoleState state_now() {
  ConsoleState s;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &s.input_mode);
  GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &s.output_mode);
  GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &s.cursor);
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::wstring line;
  for (int i = 2; i < argc; ++i) line += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";

  const ConsoleState before = state_now();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return 2;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  const ConsoleState after = state_now();
  const bool same = before.input_mode == after.input_mode &&
                    before.output_mode == after.output_mode &&
                    before.cursor.dwSize == after.cursor.dwSize &&
                    before.cursor.bVisible == after.cursor.bVisible;
  FILE* result = _wfopen(argv[1], L"wb");
  if (result == nullptr) return 2;
  if (same) {
    std::fprintf(result, "restored\n");
  } else {
    std::fprintf(result, "input %lx/%lx output %lx/%lx cursor %lu,%d/%lu,%d\n", before.input_mode,
                after.input_mode, before.output_mode, after.output_mode, before.cursor.dwSize,
                before.cursor.bVisible, after.cursor.dwSize, after.cursor.bVisible);
  }
  std::fprintf(result, "status %lu\n", status);
  std::fclose(result);
  return same ? static_cast<int>(status) : 3;
}
