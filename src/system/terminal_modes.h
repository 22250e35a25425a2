// The terminal's own modes: raw mode for the program's screens, echo off while a sequence
// is typed, and the window's size. Every change made here is told to the terminal guard
// (system/terminal_guard.h), so that a signal puts the terminal back as it was found.
#pragma once

#include <cstdint>
#include <memory>

#include "system/failure.h"

namespace quindora {

// Keys as they are typed, one byte at a time, with nothing echoed and nothing taken as a
// signal or a line edit: the program's screens read every key themselves.
class RawMode {
 public:
  // Reads the settings of `fd`, when it is a terminal; nothing changes yet.
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // `fd` is a terminal whose settings were read.
  bool available() const { return settings_ != nullptr; }
  bool on() const { return on_; }
  // Where the terminal refuses (or is none) nothing changes and on() stays false; no caller
  // needs more than that.
  void enter();
  // The settings as they were found, and the keys typed meanwhile discarded: they were
  // meant for the program, not for the shell. Only from the foreground.
  void leave();

 private:
  struct Settings;
  int fd_;
  std::unique_ptr<Settings> settings_;
  bool on_ = false;
};

// Echo off on terminal `fd` for as long as it lives; line editing and the signal keys stay.
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // The next byte typed at the terminal, a character outside ASCII as UTF-8 whatever the
  // terminal's code page: 1, 0 at the end of the input; kReadFailed with the error.
  Result<size_t> read_byte(uint8_t& byte);

 private:
  struct Settings;
  int fd_;
  std::unique_ptr<Settings> settings_;  // null: echo was not switched off
};

// Whether `fd` is a terminal.
bool is_terminal(int fd);

// The columns and rows of the terminal on `fd`; false when it tells none.
bool terminal_size(int fd, int& columns, int& rows);

// The terminal of `in_fd` opened for writing, for prompts (standard input may be open for
// reading only); the process's controlling terminal when that fails; -1 when neither opens.
int open_terminal_for_prompts(int in_fd);

}  // namespace quindora
