#include "system/terminal_guard.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <exception>

#include "system/incomplete_output.h"
#include "system/windows/console_settings.h"
#include "system/windows/open_file.h"

namespace quindora::terminal_guard {

// Windows sends no signals: Ctrl-Break, closing the window, logging off and shutting down
// come to the console event handler on a thread of its own, a crash to the unhandled-
// exception filter on the faulting thread. Each puts the console back, runs the cleanup,
// says why on standard error, and lets the process end as Windows would have ended it.
// Ctrl-C is a key while the program reads keys, and ends it like Ctrl-Break at the
// sequence prompt. There is no job control, no resize signal (the console reports its
// size among its input events) and no pen to reset.
namespace {

struct Saved {
  std::atomic<HANDLE> input{INVALID_HANDLE_VALUE};
  DWORD input_mode = 0;
  std::atomic<HANDLE> output{INVALID_HANDLE_VALUE};
  CONSOLE_CURSOR_INFO cursor{};
};
Saved saved;
std::atomic<bool> restored{false};
std::atomic<void (*)()> cleanup_action{nullptr};
std::terminate_handler previous_terminate = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

void say(const char* line, DWORD size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, size, &written, nullptr);
}

void restore_and_clean_up() {
  restore_terminal();
  if (auto cleanup = cleanup_action.load()) cleanup();
}

BOOL WINAPI on_console_event(DWORD) {
  restore_and_clean_up();
  static constexpr char kLine[] = "quindora: interrupted\n";
  static constexpr char kWrittenLine[] =
      "quindora: interrupted, but the destination was already written\n";
  if (incomplete_output::written())
    say(kWrittenLine, sizeof kWrittenLine - 1);
  else
    say(kLine, sizeof kLine - 1);
  return FALSE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
  restore_and_clean_up();
  static constexpr char kLine[] = "quindora: internal error\n";
  say(kLine, sizeof kLine - 1);
  return previous_filter ? previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void on_terminate() {
  restore_and_clean_up();
  static constexpr char kLine[] = "quindora: internal error\n";
  say(kLine, sizeof kLine - 1);
  std::abort();
}

}  // namespace

void install(void (*cleanup)()) {
  cleanup_action = cleanup;
  restored = false;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  previous_filter = SetUnhandledExceptionFilter(on_crash);
  previous_terminate = std::set_terminate(on_terminate);
}

void uninstall() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  SetUnhandledExceptionFilter(previous_filter);
  std::set_terminate(previous_terminate);
  cleanup_action = nullptr;
  saved.input = INVALID_HANDLE_VALUE;
  saved.output = INVALID_HANDLE_VALUE;
}

void set_restore_bytes(int, std::string_view) {}

int wake_fd() {
  return -1;
}

bool take_resized() {
  return false;
}

bool take_resumed() {
  return false;
}

bool begin_output() {
  return !restored;
}

void end_output() {}

bool owns_terminal(int) {
  return true;
}

void restore_terminal() {
  if (restored.exchange(true)) return;
  const HANDLE input = saved.input.load();
  const HANDLE output = saved.output.load();
  if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, saved.input_mode);
  if (output != INVALID_HANDLE_VALUE) SetConsoleCursorInfo(output, &saved.cursor);
}

void set_console_input_mode(HANDLE input, DWORD found) {
  saved.input = INVALID_HANDLE_VALUE;
  saved.input_mode = found;
  saved.input = input;
  restored = false;
}

void set_console_cursor(int fd, unsigned long height_percent, bool visible) {
  saved.output = INVALID_HANDLE_VALUE;
  saved.cursor = {height_percent, visible ? TRUE : FALSE};
  saved.output = windows::handle_of(fd);
  restored = false;
}

}  // namespace quindora::terminal_guard
