/*
 * Puts the console's input mode and cursor back on whichever way out of the process comes first.
 * install() hooks console events, crashes and std::terminate, and each hook goes through
 * restore_and_interrupt(). remember() fills the one saved copy; restore() claims it with an atomic
 * exchange, so that of several threads only one writes the settings back.
 */
#include "windows_console/console_guard.h"

#include <atomic>
#include <cstdlib>
#include <exception>

namespace quindora::windows_console::guard {
namespace {

SavedConsole saved_console;
std::atomic<bool> saved{false};
std::atomic<void (*)()> interrupt_action{nullptr};
std::terminate_handler previous_terminate = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

void restore_and_interrupt() {
  restore();
  if (auto action = interrupt_action.load()) action();
}

// Ctrl-Break, Ctrl-C while the console processes it (the sequence prompt), closing the
// window, logging off, shutting down: FALSE lets Windows' own handler end the process.
BOOL WINAPI on_console_event(DWORD) {
  restore_and_interrupt();
  return FALSE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
  restore_and_interrupt();
  return previous_filter ? previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void on_terminate() {
  restore_and_interrupt();
  std::abort();
}

}  // namespace

void install(void (*on_interrupt)()) {
  interrupt_action = on_interrupt;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  previous_filter = SetUnhandledExceptionFilter(on_crash);
  previous_terminate = std::set_terminate(on_terminate);
}

void uninstall() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  SetUnhandledExceptionFilter(previous_filter);
  std::set_terminate(previous_terminate);
  interrupt_action = nullptr;
}

void remember(const SavedConsole& console) {
  // The flag is down while the struct is written, so that a restore() starting on another thread
  // meanwhile does nothing rather than put back a half-written copy.
  saved = false;
  saved_console = console;
  saved = true;
}

void restore() {
  if (!saved.exchange(false)) return;
  const SavedConsole& s = saved_console;
  if (s.has_input_mode) SetConsoleMode(s.input, s.input_mode);
  if (s.has_cursor) SetConsoleCursorInfo(s.output, &s.cursor);
}

}  // namespace quindora::windows_console::guard
