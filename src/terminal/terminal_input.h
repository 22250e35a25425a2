// The keyboard's side of a terminal: raw mode, the bytes read from it, the answers to the
// glyph probe picked out of them while they are awaited, and the rest decoded into PC keys
// with the terminal's own key strings (terminfo).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "system/terminal_modes.h"
#include "terminal/glyph_probe.h"
#include "terminal/key_decoder.h"

namespace quindora {

class TerminalInput {
 public:
  // Keys from `fd`: a terminal's keys by its own description (TERM), raw; anything else
  // (a pipe, a file) as bytes.
  explicit TerminalInput(int fd);
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  int fd() const { return fd_; }
  bool is_terminal() const { return raw_.available(); }
  bool raw() const { return raw_.on(); }
  void enter_raw() { raw_.enter(); }
  // Back to the settings found; keys typed meanwhile are discarded (system/terminal_modes.h).
  void leave_raw() { raw_.leave(); }

  // The probe has been written to the terminal: its answers are taken out of the input
  // until they are complete or `until_ms` (steady clock) has passed.
  void await_probe(GlyphProbe probe, int64_t until_ms);
  bool awaiting_probe() const { return probe_.has_value(); }
  // What the terminal sent so far, without waiting, so that the answers count even while
  // the program reads no key (a pass).
  void read_waiting_input();
  // The probe's finding, once, when all its answers came.
  std::optional<GlyphProbeResult> take_probe_finding();
  // Waits up to `ms` for answers still missing, so that none comes after the program and
  // lands in the shell.
  void await_probe_answers(int ms);

  // The next key (console/keys.h), waiting for it as long as it takes; `before_each_wait`
  // runs first and before every wait (a repaint after a resize). Once the input has ended,
  // every key is Escape. `wake_fd` cuts a wait short when readable (-1: none).
  int read_key(const std::function<void()>& before_each_wait, int wake_fd);

 private:
  bool wait_input(int timeout_ms, int wake_fd);
  void take_input(std::string_view bytes);
  void feed_keys(std::string_view bytes);

  int fd_;
  RawMode raw_;
  KeyDecoder decoder_;
  bool input_ended_ = false;
  std::optional<GlyphProbe> probe_;
  int64_t probe_until_ms_ = 0;
  std::optional<GlyphProbeResult> probe_found_;
};

}  // namespace quindora
