#include "console/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "console/locale.h"
#include "console/plain_text.h"
#include "console/terminal_guard.h"
#include "console/terminfo_keys.h"
#include "system/secret_memory.h"
#include "system/threads.h"
#include "system/write_all.h"

namespace quindora {

namespace {

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How long the probe's answers are looked for among the keys: a terminal answers at once,
// over a slow link within a second or so, and one that never answers must not have a key
// that looks like an answer swallowed for ever.
constexpr int kProbeAnswersMs = 3000;
// How long the end of the program waits for answers still missing.
constexpr int kProbeExitWaitMs = 200;

// A terminal that takes no escape sequences (an editor's shell buffer, a serial console).
bool dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool same_terminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

}  // namespace

TerminalDevice::TerminalDevice(Options options)
    : options_(std::move(options)),
      renderer_(options_.utf8.value_or(locale_is_utf8()),
                options_.colours.value_or(colour_mode_from_environment())) {
  in_tty_ = isatty(options_.in_fd) != 0 && tcgetattr(options_.in_fd, &saved_) == 0;
  out_tty_ = isatty(options_.out_fd) != 0 && !dumb_terminal();
  if (in_tty_) {
    // Keys come from a terminal in raw mode: its own description of them counts, and its
    // Enter sends 0x0D, so a line feed is the character 10.
    const char* term = std::getenv("TERM");
    decoder_ = KeyDecoder({.key_strings = terminfo_key_strings(term != nullptr ? term : ""),
                           .line_feed_is_enter = false});
  }
  if (out_tty_) query_size();
  renderer_.set_glyphs_one_cell(options_.glyphs_one_cell.value_or(false));
}

TerminalDevice::~TerminalDevice() {
  finish();
}

int64_t TerminalDevice::now() const {
  return options_.now_ms ? options_.now_ms() : steady_ms();
}

void TerminalDevice::query_size() {
  winsize ws{};
  if (ioctl(options_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    renderer_.resize(ws.ws_col, ws.ws_row);
  else
    renderer_.resize(kColumns, kRows);
}

// A resize or a resume since the last look: the terminal's picture is not to be trusted,
// so the next frame repaints everything. True when a repaint is due.
bool TerminalDevice::take_events() {
  bool repaint = false;
  if (terminal_guard::take_resized()) {
    if (out_tty_) query_size();
    repaint = true;
  }
  if (terminal_guard::take_resumed()) {
    renderer_.invalidate();
    repaint = true;
  }
  return repaint && out_tty_;
}

void TerminalDevice::present(const Frame& frame, bool urgent) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return;
  if (probe_) read_probe_answers();
  if (probe_found_) {
    renderer_.set_glyphs_one_cell(probe_found_->one_cell);
    probe_found_.reset();
  }
  if (take_events()) urgent = true;
  if (!out_tty_) {
    // Only the end shows; an urgent frame may be the last one.
    if (urgent) {
      last_screen_ = frame.screen;
      last_x_ = frame.cursor_x;
      last_y_ = frame.cursor_y;
      have_frame_ = true;
    }
    return;
  }
  if (!urgent && drawn_once_ && now() - last_draw_ms_ < kFrameIntervalMs) {
    hold_back(frame);
    return;
  }
  held_ = false;
  draw(frame);
}

long TerminalDevice::bytes_written() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return bytes_written_;
}

int TerminalDevice::frames_written() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return frames_written_;
}

void TerminalDevice::bell() {
  const std::lock_guard<std::mutex> lock(mutex_);
  bell_pending_ = true;
}

void TerminalDevice::hold_back(const Frame& frame) {
  const bool held_already = held_;
  held_screen_ = frame.screen;
  held_x_ = frame.cursor_x;
  held_y_ = frame.cursor_y;
  held_ = true;
  if (options_.now_ms) return;  // a clock of the test's own: the test catches up
  // Without a thread, the held frame goes out at the next key wait, pause or frame.
  if (!timer_.joinable()) timer_ = start_worker_thread([this] { timer_loop(); });
  // A timer that already waits for a held frame's time draws this one instead; only one
  // with nothing to do sleeps until it is woken.
  else if (!held_already)
    timer_wake_.notify_one();
}

void TerminalDevice::catch_up() {
  const std::lock_guard<std::mutex> lock(mutex_);
  catch_up_locked();
}

void TerminalDevice::catch_up_locked() {
  if (!held_ || finished_ || now() - last_draw_ms_ < kFrameIntervalMs) return;
  held_ = false;
  draw(Frame{held_screen_, held_x_, held_y_});
}

void TerminalDevice::timer_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_timer_) {
    if (!held_) {
      timer_wake_.wait(lock);
      continue;
    }
    const int64_t wait = last_draw_ms_ + kFrameIntervalMs - now();
    if (wait > 0) {
      timer_wake_.wait_for(lock, std::chrono::milliseconds(wait));
      continue;
    }
    catch_up_locked();
  }
}

void TerminalDevice::stop_timer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_timer_ = true;
  }
  timer_wake_.notify_one();
  if (timer_.joinable()) timer_.join();
}

void TerminalDevice::repaint_if_due() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (take_events()) redraw_last();
}

void TerminalDevice::draw(const Frame& frame) {
  if (&frame.screen != &last_screen_) last_screen_ = frame.screen;
  last_x_ = frame.cursor_x;
  last_y_ = frame.cursor_y;
  have_frame_ = true;
  std::string bytes = drawn_once_ ? std::string() : prepare_terminal();
  bytes += renderer_.render(frame, bell_pending_);
  bell_pending_ = false;
  last_draw_ms_ = now();
  drawn_once_ = true;
  if (bytes.empty()) return;
  // Ready before the frame goes out, so that a signal in the middle of it, the first one
  // too, finds the way back.
  terminal_guard::set_restore_bytes(options_.out_fd, renderer_.leave_abruptly());
  if (write_out(bytes)) ++frames_written_;
}

void TerminalDevice::redraw_last() {
  if (out_tty_ && have_frame_) draw(Frame{last_screen_, last_x_, last_y_});
}

// Before the first frame: the terminal's rows moved into its scrollback.
std::string TerminalDevice::prepare_terminal() {
  return renderer_.scroll_into_history(renderer_.terminal_rows());
}

// Once keys are read raw (the interactive road; where none are read, whatever is typed
// stays the shell's): the probe at the top-left cells, painted again at once. Nothing
// waits for the answers, which count from the next frame on.
void TerminalDevice::start_probe() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (probe_asked_ || !raw_on_ || !drawn_once_ || finished_ || !may_probe()) return;
  probe_asked_ = true;
  probe_.emplace(renderer_.utf8());
  probe_until_ms_ = steady_ms() + kProbeAnswersMs;
  std::string bytes = "\x1b[?25l\x1b[?7l\x1b[H";  // hidden cursor, no wrap, top-left
  bytes += probe_->request();
  renderer_.forget(1, 1, GlyphProbe::kCellsAtMost);
  bytes += renderer_.render(Frame{last_screen_, last_x_, last_y_});
  write_out(bytes);
}

// The answers come on the keyboard's side, so only a terminal that is both can be asked.
bool TerminalDevice::may_probe() const {
  return !options_.glyphs_one_cell && in_tty_ && out_tty_ &&
         same_terminal(options_.in_fd, options_.out_fd);
}

// What the terminal sent so far, without waiting, so that the answers count from the
// next frame even while the program reads no key (a pass).
void TerminalDevice::read_probe_answers() {
  pollfd p{options_.in_fd, POLLIN, 0};
  char buf[256];
  while (probe_ && ::poll(&p, 1, 0) > 0) {
    const ssize_t got = ::read(options_.in_fd, buf, sizeof buf);
    if (got <= 0) return;
    take_input(std::string_view(buf, static_cast<size_t>(got)));
  }
  if (probe_ && steady_ms() > probe_until_ms_) take_input({});  // no answer in time
}

// Bytes from the terminal: the probe's answers taken out while they are awaited, the
// rest to the key decoder.
void TerminalDevice::take_input(std::string_view bytes) {
  if (!probe_) {
    feed_keys(bytes);
    return;
  }
  std::string keys = probe_->take_reports(bytes);
  if (probe_->complete() || steady_ms() > probe_until_ms_) {
    keys += probe_->release_held();
    if (probe_->complete()) probe_found_ = probe_->result();
    probe_.reset();
  }
  feed_keys(keys);
  secret_memory::wipe(keys.data(), keys.size());
}

void TerminalDevice::feed_keys(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    decoder_.feed(&byte, 1);
  }
}

// False when nothing may be written any more: a handler has handed the terminal back.
bool TerminalDevice::write_out(std::string_view bytes) {
  if (!terminal_guard::begin_output()) return false;
  if (write_all(options_.out_fd, bytes)) bytes_written_ += static_cast<long>(bytes.size());
  terminal_guard::end_output();
  return true;
}

// Raw mode, entered when keys are first read or the program first pauses: from then on the
// program runs interactively and every key belongs to it.
void TerminalDevice::enter_raw() {
  if (!in_tty_ || raw_on_ || finished_) return;
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break is no interrupt
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as 13, as on the PC
  raw.c_iflag &= ~static_cast<tcflag_t>(INPCK);   // no parity checking
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // keep the eighth bit
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S and Ctrl-Q are keys
  raw.c_cflag |= CS8;                             // eight-bit characters
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the program shows what it wants
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // bytes at once, not lines
  raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl-V is a key
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);    // Ctrl-C and Ctrl-Z are keys
  raw.c_cc[VMIN] = 1;                             // a read waits for one byte...
  raw.c_cc[VTIME] = 0;                            // ...however long it takes
  if (tcsetattr(options_.in_fd, TCSANOW, &raw) != 0) return;
  raw_on_ = true;
  terminal_guard::set_terminal_settings(options_.in_fd, &saved_, &raw);
}

// Only a terminal that the program put into raw mode is touched, and only from the
// foreground: a command-line pass leaves what was typed meanwhile to the shell.
void TerminalDevice::leave_raw() {
  if (!raw_on_) return;
  if (terminal_guard::owns_terminal(options_.in_fd)) {
    // Keys typed while the program was busy are the program's, not the shell's.
    tcflush(options_.in_fd, TCIFLUSH);
    tcsetattr(options_.in_fd, TCSANOW, &saved_);
  }
  raw_on_ = false;
  terminal_guard::set_terminal_settings(-1, nullptr, nullptr);
}

// Waits up to `timeout_ms` (-1: for ever) for input and feeds what arrives to the decoder.
// False when the time ran out.
// A resize or resume cuts the wait short (true, nothing read).
bool TerminalDevice::wait_input(int timeout_ms) {
  pollfd p[2] = {{options_.in_fd, POLLIN, 0}, {terminal_guard::wake_fd(), POLLIN, 0}};
  const int n = ::poll(p, 2, timeout_ms);
  if (n == 0) return false;
  if (n < 0) {
    if (errno != EINTR) input_ended_ = true;
    return true;
  }
  if (p[0].revents == 0) return true;
  char buf[256];
  const ssize_t got = ::read(options_.in_fd, buf, sizeof buf);
  if (got > 0) {
    take_input(std::string_view(buf, static_cast<size_t>(got)));
    // Keys typed into the sequence field leave no copy behind.
    secret_memory::wipe(buf, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended_ = true;  // end of a pipe or file, or a terminal that went away
  }
  return true;
}

int TerminalDevice::read_key() {
  enter_raw();
  start_probe();
  for (;;) {
    repaint_if_due();
    if (auto key = decoder_.next_key()) return *key;
    if (input_ended_) {
      // Whatever was held resolves now; after that every wait for a key ends at once.
      if (decoder_.waiting()) {
        decoder_.elapsed(KeyDecoder::kEscapeWaitMs);
        if (auto key = decoder_.next_key()) return *key;
      }
      return kEscape;
    }
    if (!decoder_.waiting()) {
      wait_input(-1);
      continue;
    }
    const int64_t start = steady_ms();
    if (!wait_input(KeyDecoder::kEscapeWaitMs)) {
      const int64_t waited = steady_ms() - start;
      decoder_.elapsed(static_cast<int>(std::max<int64_t>(waited, KeyDecoder::kEscapeWaitMs)));
    }
  }
}

void TerminalDevice::pause(int ms) {
  enter_raw();
  start_probe();
  const int64_t deadline = steady_ms() + ms;
  for (;;) {
    repaint_if_due();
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

void TerminalDevice::finish() {
  stop_timer();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return;
  if (out_tty_) {
    take_events();
    if (held_) {
      held_ = false;
      draw(Frame{held_screen_, held_x_, held_y_});
    } else if (have_frame_) {
      redraw_last();
    }
    write_out(renderer_.leave(last_x_, last_y_));
    terminal_guard::set_restore_bytes(-1, {});
  } else if (have_frame_ && options_.out_fd >= 0) {
    write_out(plain_text(last_screen_, renderer_.utf8()));
  }
  await_probe_answers();
  leave_raw();
  finished_ = true;
}

void TerminalDevice::move_plain_text(int fd) {
  if (!out_tty_) options_.out_fd = fd;
}

// A program that ends right after the probe must not leave its answers to come
// afterwards: the terminal would echo them and the shell read them as typed. A terminal
// answers within milliseconds; one that does not answer at all costs this wait once.
void TerminalDevice::await_probe_answers() {
  const int64_t until = steady_ms() + kProbeExitWaitMs;
  while (probe_) {
    const int64_t left = until - steady_ms();
    if (left <= 0) return;
    pollfd p{options_.in_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    read_probe_answers();
  }
}

}  // namespace quindora
