#include "terminal/terminal_screen.h"

#include <sys/stat.h>

#include <utility>

#include "system/terminal_guard.h"
#include "system/terminal_modes.h"
#include "system/write_all.h"
#include "terminal/steady_clock.h"

namespace quindora {

namespace {

// How long the probe's answers are looked for among the keys: a terminal answers at once,
// over a slow link within a second or so, and one that never answers must not have a key
// that looks like an answer swallowed for ever.
constexpr int kProbeAnswersMs = 3000;

bool same_terminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

}  // namespace

TerminalScreen::TerminalScreen(int out_fd, bool utf8, ColourMode colours, bool glyphs_one_cell,
                               bool ask_colours, std::function<int64_t()> now)
    : out_fd_(out_fd),
      ask_colours_(ask_colours),
      renderer_(utf8, colours),
      pacing_(mutex_, std::move(now), [this](const Frame& frame) { draw(frame); }) {
  query_size();
  renderer_.set_glyphs_one_cell(glyphs_one_cell);
}

TerminalScreen::~TerminalScreen() {
  pacing_.stop();
}

// A terminal that grows taller may take lines back from its scrollback onto the top of
// the screen (xterm does): as many as it grew, at most. Before the repaint paints over
// them, that many rows go back into the scrollback, so no earlier line is lost.
void TerminalScreen::query_size() {
  int columns = kColumns;
  int rows = kRows;
  if (!terminal_size(out_fd_, columns, rows)) {
    columns = kColumns;
    rows = kRows;
  }
  if (pacing_.drawn_once() && rows > renderer_.terminal_rows())
    rows_to_history_ += rows - renderer_.terminal_rows();
  renderer_.resize(columns, rows);
}

// A resize or a resume since the last look: the terminal's picture is not to be trusted,
// so the next frame repaints everything.
bool TerminalScreen::repaint_due() {
  bool repaint = false;
  if (terminal_guard::take_resized()) {
    query_size();
    repaint = true;
  }
  if (terminal_guard::take_resumed()) {
    renderer_.invalidate();
    repaint = true;
  }
  return repaint;
}

void TerminalScreen::present(const Frame& frame, bool urgent) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return;
  if (repaint_due()) urgent = true;
  pacing_.present(frame, urgent);
}

void TerminalScreen::catch_up() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!finished_) pacing_.catch_up();
}

void TerminalScreen::bell() {
  const std::lock_guard<std::mutex> lock(mutex_);
  bell_pending_ = true;
}

// Also when the renderer was told to paint every cell again (a probe's finding).
void TerminalScreen::repaint_if_due() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (repaint_due() || !renderer_.painted()) redraw_last();
}

// Glyphs that the terminal draws two cells wide would shift the rest of their row: the
// ASCII stand-ins take their place, one cell each, and like other colours than assumed
// they call for every cell to be painted again, which the next frame does.
void TerminalScreen::take_probe_finding(const GlyphProbeResult& found) {
  const std::lock_guard<std::mutex> lock(mutex_);
  renderer_.set_glyphs_one_cell(found.one_cell);
  if (!found.one_cell) renderer_.use_ascii_stand_ins();
  if (found.colours) renderer_.set_colours(*found.colours);
}

long TerminalScreen::bytes_written() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return bytes_written_;
}

int TerminalScreen::frames_written() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return frames_written_;
}

void TerminalScreen::draw(const Frame& frame) {
  if (&frame.screen != &last_screen_) last_screen_ = frame.screen;
  last_x_ = frame.cursor_x;
  last_y_ = frame.cursor_y;
  have_frame_ = true;
  // Before the first frame: the terminal's rows moved into its scrollback; after a grow,
  // the rows the terminal may have taken back from it.
  std::string bytes = renderer_.scroll_into_history(
      pacing_.drawn_once() ? rows_to_history_ : renderer_.terminal_rows());
  rows_to_history_ = 0;
  bytes += renderer_.render(frame, bell_pending_);
  bell_pending_ = false;
  if (bytes.empty()) return;
  // Ready before the frame goes out, so that a signal in the middle of it, the first one
  // too, finds the way back.
  terminal_guard::set_restore_bytes(out_fd_, renderer_.leave_abruptly());
  if (write_out(bytes)) ++frames_written_;
}

void TerminalScreen::redraw_last() {
  if (have_frame_) pacing_.draw_now(Frame{last_screen_, last_x_, last_y_});
}

// Once keys are read raw (the interactive road; where none are read, whatever is typed
// stays the shell's): the probe at the top-left cells, painted again at once. Nothing
// waits for the answers, which count from the next frame on. The answers come on the
// keyboard's side, so only a terminal that is both can be asked.
void TerminalScreen::start_probe(TerminalInput& input) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!input.raw() || !pacing_.drawn_once() || finished_ || !same_terminal(input.fd(), out_fd_))
    return;
  GlyphProbe probe(renderer_.utf8(), ask_colours_);
  std::string bytes = "\x1b[?25l\x1b[?7l\x1b[H";  // hidden cursor, no wrap, top-left
  bytes += probe.request();
  renderer_.forget(1, 1, probe.cells_at_most());
  bytes += renderer_.render(Frame{last_screen_, last_x_, last_y_});
  write_out(bytes);
  input.await_probe(std::move(probe), steady_ms() + kProbeAnswersMs);
}

void TerminalScreen::finish() {
  pacing_.stop();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return;
  repaint_due();
  if (!pacing_.flush() && have_frame_) redraw_last();
  write_out(renderer_.leave(last_x_, last_y_));
  terminal_guard::set_restore_bytes(-1, {});
  finished_ = true;
}

// False when nothing may be written any more: a handler has handed the terminal back.
bool TerminalScreen::write_out(std::string_view bytes) {
  if (!terminal_guard::begin_output()) return false;
  if (write_all(out_fd_, bytes)) bytes_written_ += static_cast<long>(bytes.size());
  terminal_guard::end_output();
  return true;
}

}  // namespace quindora
