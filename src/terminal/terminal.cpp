#include "terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "system/terminal_guard.h"
#include "terminal/locale.h"
#include "terminal/plain_text_screen.h"
#include "terminal/steady_clock.h"
#include "terminal/terminal_screen.h"
#include "terminal/terminfo_colours.h"

namespace quindora {

namespace {

// How long the end of the program waits for probe answers still missing.
constexpr int kProbeExitWaitMs = 200;

// A terminal that takes no escape sequences (an editor's shell buffer, a serial console).
bool dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// Where nothing chose the colours, a terminal whose terminfo entry says 8 or 16 (Debian's
// "xterm") is asked which colours it shows.
bool ask_colours(const TerminalDevice::Options& options) {
  if (options.colours) return false;
  const ColourEnvironment env = ColourEnvironment::of_process();
  return colours_worth_asking(env, terminfo_colours(env.term != nullptr ? env.term : ""));
}

std::unique_ptr<Display> display_for(TerminalDevice::Options& options) {
  const bool utf8 = options.utf8.value_or(locale_is_utf8());
  if (isatty(options.out_fd) == 0 || dumb_terminal())
    return std::make_unique<PlainTextScreen>(options.out_fd, utf8);
  return std::make_unique<TerminalScreen>(
      options.out_fd, utf8, options.colours.value_or(colour_mode_from_environment()),
      options.glyphs_one_cell.value_or(false), ask_colours(options), std::move(options.now_ms));
}

}  // namespace

TerminalDevice::TerminalDevice(Options options)
    : input_(options.in_fd),
      display_(display_for(options)),
      may_probe_(!options.glyphs_one_cell && input_.is_terminal()) {}

TerminalDevice::~TerminalDevice() {
  finish();
}

void TerminalDevice::present(const Frame& frame, bool urgent) {
  if (finished_) return;
  take_probe_finding();
  display_->present(frame, urgent);
}

// The answers are read as they come, so that they count from the next frame on even while
// the program reads no key (a pass).
void TerminalDevice::take_probe_finding() {
  if (input_.awaiting_probe()) input_.read_waiting_input();
  if (const auto found = input_.take_probe_finding()) display_->take_probe_finding(*found);
}

void TerminalDevice::bell() {
  display_->bell();
}

void TerminalDevice::catch_up() {
  display_->catch_up();
}

// Raw mode, entered when keys are first read or the program first pauses: from then on
// the program runs interactively and every key belongs to it. The probe follows, once.
void TerminalDevice::start_probe() {
  if (finished_) return;
  input_.enter_raw();
  if (!may_probe_ || !input_.raw()) return;
  may_probe_ = false;
  display_->start_probe(input_);
}

int TerminalDevice::read_key() {
  start_probe();
  // The probe's finding may call for the screen to be painted again while a key is awaited.
  return input_.read_key(
      [this] {
        take_probe_finding();
        display_->repaint_if_due();
      },
      terminal_guard::wake_fd());
}

void TerminalDevice::pause(int ms) {
  start_probe();
  const int64_t deadline = steady_ms() + ms;
  for (;;) {
    display_->repaint_if_due();
    const int64_t left = deadline - steady_ms();
    if (left <= 0) return;
    pollfd wake{terminal_guard::wake_fd(), POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(left));
  }
}

void TerminalDevice::finish(const Frame& last) {
  if (finished_) return;
  present(last, true);
  finish();
}

// A program that ends right after the probe must not leave its answers to come
// afterwards: the terminal would echo them and the shell read them as typed. Only a
// terminal that the program put into raw mode is handed back, and only from the
// foreground: a command-line pass leaves what was typed meanwhile to the shell.
void TerminalDevice::finish() {
  if (finished_) return;
  display_->finish();
  input_.await_probe_answers(kProbeExitWaitMs);
  input_.leave_raw();
  finished_ = true;
}

void TerminalDevice::move_plain_text(int fd) {
  display_->move_plain_text(fd);
}

}  // namespace quindora
