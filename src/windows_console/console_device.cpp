#include "windows_console/console_device.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "console/cp437.h"
#include "console/keys.h"
#include "console/plain_text.h"
#include "system/terminal_guard.h"
#include "system/terminal_modes.h"
#include "system/write_all.h"
#include "windows_console/key_events.h"

namespace quindora::windows_console {
namespace {

// A frame that is not urgent is drawn this long after the last one at the earliest.
constexpr int64_t kFrameIntervalMs = 16;
// The console's cursor as a PC's text cursor: an underline, a fifth of the cell high.
constexpr DWORD kUnderlineCursorPercent = 20;

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

HANDLE handle_of(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool is_console(HANDLE handle, DWORD* mode) {
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, mode) != 0;
}

}  // namespace

struct ConsoleDevice::State {
  int screen_fd;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  bool output_console = false;
  bool input_console = false;
  bool input_ended = false;
  bool finished = false;
  // The screen's place in the console's buffer: the top left of the window at start,
  // moved up when the buffer shrinks below it.
  COORD origin{0, 0};
  WORD default_attributes = 0x07;
  std::deque<int> keys;
  // Keys are read raw from the first read on (until then, a prompt for the sequence may
  // read a line); the cursor is an underline while the program runs.
  RawMode raw{0};
  bool has_cursor = false;
  CONSOLE_CURSOR_INFO found_cursor{};

  Screen last{};
  int last_x = 1;
  int last_y = 1;
  bool have_frame = false;
  bool frame_held = false;  // `last` is newer than what the console shows
  int64_t last_draw_ms = 0;

  // A frame held back is drawn by a timer thread when its time comes, so that the console
  // never stays behind while the program is busy elsewhere. The mutex guards the frame.
  std::mutex mutex;
  // Held while the console is painted, which can take a while: the timer paints without
  // `mutex`, so that the program's next frame never waits for the console.
  std::mutex console_mutex;
  std::condition_variable timer_wake;
  std::thread timer;
  bool stop_timer = false;
  void timer_loop();
  void end_timer();

  void start();
  // One frame as the console takes it.
  struct Painting {
    std::array<CHAR_INFO, kColumns * kRows> cells{};
    SMALL_RECT region{};
    COORD cursor{};
  };
  Painting prepare();  // with `mutex` held
  void paint(Painting& p);
  void draw();  // with `mutex` held
  void draw_held();
  void take_events(DWORD available);
  void follow_buffer_size();
  bool wait_events(DWORD timeout_ms);
  int read_byte_key();
  void place_cursor_for_prompt();
};

void ConsoleDevice::State::start() {
  output = handle_of(screen_fd);
  input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  output_console = is_console(output, &mode);
  input_console = is_console(input, &mode);
  if (!output_console) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(output, &info)) {
    origin = {info.srWindow.Left, info.srWindow.Top};
    default_attributes = info.wAttributes;
  }
  has_cursor = GetConsoleCursorInfo(output, &found_cursor) != 0;
  if (!has_cursor) return;
  terminal_guard::set_console_cursor(screen_fd, found_cursor.dwSize, found_cursor.bVisible);
  const CONSOLE_CURSOR_INFO underline{kUnderlineCursorPercent, TRUE};
  SetConsoleCursorInfo(output, &underline);
}

ConsoleDevice::State::Painting ConsoleDevice::State::prepare() {
  Painting p;
  for (size_t i = 0; i < p.cells.size(); ++i) {
    const Cell& cell = last.cells[i];
    p.cells[i].Char.UnicodeChar = static_cast<WCHAR>(cp437_to_unicode(cell.ch));
    // The attribute byte is the console's own: the PC's colours, blink as bright background.
    p.cells[i].Attributes = (cell.attr & kTerminalDefaultBit) ? default_attributes : cell.attr;
  }
  p.region = {origin.X, origin.Y, static_cast<SHORT>(origin.X + kColumns - 1),
              static_cast<SHORT>(origin.Y + kRows - 1)};
  const int x = std::clamp(last_x, 1, kColumns);
  const int y = std::clamp(last_y, 1, kRows);
  p.cursor = {static_cast<SHORT>(origin.X + x - 1), static_cast<SHORT>(origin.Y + y - 1)};
  frame_held = false;
  last_draw_ms = steady_ms();
  return p;
}

void ConsoleDevice::State::paint(Painting& p) {
  const std::lock_guard<std::mutex> lock(console_mutex);
  WriteConsoleOutputW(output, p.cells.data(), COORD{kColumns, kRows}, COORD{0, 0}, &p.region);
  SetConsoleCursorPosition(output, p.cursor);
}

void ConsoleDevice::State::draw() {
  Painting p = prepare();
  paint(p);
}

void ConsoleDevice::State::draw_held() {
  const std::lock_guard<std::mutex> lock(mutex);
  if (frame_held && output_console) draw();
}

void ConsoleDevice::State::timer_loop() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stop_timer) {
    timer_wake.wait(lock, [this] { return stop_timer || frame_held; });
    const auto due = std::chrono::steady_clock::time_point(
        std::chrono::milliseconds(last_draw_ms + kFrameIntervalMs));
    if (timer_wake.wait_until(lock, due, [this] { return stop_timer; })) return;
    if (!frame_held) continue;
    Painting p = prepare();
    lock.unlock();
    paint(p);
    lock.lock();
  }
}

void ConsoleDevice::State::end_timer() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    stop_timer = true;
  }
  timer_wake.notify_one();
  if (timer.joinable()) timer.join();
}

// The buffer got smaller (or larger): the screen stays where it was unless it would
// reach past the buffer's end, and is painted anew.
void ConsoleDevice::State::follow_buffer_size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!output_console || !GetConsoleScreenBufferInfo(output, &info)) return;
  origin.Y = static_cast<SHORT>(std::clamp<int>(origin.Y, 0, std::max(0, info.dwSize.Y - kRows)));
  origin.X =
      static_cast<SHORT>(std::clamp<int>(origin.X, 0, std::max(0, info.dwSize.X - kColumns)));
  if (have_frame) draw();
}

// Reads what waits in the console's input: keys join the queue, a size change repaints.
void ConsoleDevice::State::take_events(DWORD available) {
  std::array<INPUT_RECORD, 64> records;
  DWORD count = 0;
  if (!ReadConsoleInputW(input, records.data(),
                         std::min<DWORD>(std::max<DWORD>(available, 1), records.size()), &count)) {
    input_ended = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      const std::lock_guard<std::mutex> lock(mutex);
      follow_buffer_size();
    } else if (r.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      const int key = pc_key_of(KeyEvent{.key_down = k.bKeyDown != 0,
                                         .virtual_key = k.wVirtualKeyCode,
                                         .character = static_cast<char16_t>(k.uChar.UnicodeChar),
                                         .control_keys = k.dwControlKeyState});
      if (key == 0) continue;
      for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n) keys.push_back(key);
    }
  }
}

// Waits up to `timeout_ms` (INFINITE: for good) for console input and takes it; false
// when none came.
bool ConsoleDevice::State::wait_events(DWORD timeout_ms) {
  if (WaitForSingleObject(input, timeout_ms) != WAIT_OBJECT_0) return false;
  DWORD available = 0;
  GetNumberOfConsoleInputEvents(input, &available);
  take_events(available);
  return true;
}

// A key from input that is no console: each byte is a key; the end is Escape, for good.
int ConsoleDevice::State::read_byte_key() {
  unsigned char byte = 0;
  if (!input_ended && _read(0, &byte, 1) == 1 && byte != 0) return byte;
  input_ended = true;
  return kEscape;
}

// The shell's prompt goes where the cursor is when that is the start of a row (the
// farewell screen's row 24), else to the start of the next row, as on a terminal.
void ConsoleDevice::State::place_cursor_for_prompt() {
  int x = std::clamp(last_x, 1, kColumns);
  int y = std::clamp(last_y, 1, kRows);
  if (x > 1) {
    x = 1;
    y = std::min(y + 1, kRows);
  }
  SetConsoleCursorPosition(
      output, COORD{static_cast<SHORT>(origin.X + x - 1), static_cast<SHORT>(origin.Y + y - 1)});
}

ConsoleDevice::ConsoleDevice(int screen_fd) : state_(std::make_unique<State>()) {
  state_->screen_fd = screen_fd;
  state_->start();
  if (state_->output_console) state_->timer = std::thread([s = state_.get()] { s->timer_loop(); });
}

ConsoleDevice::~ConsoleDevice() {
  finish_once(Frame{state_->last, state_->last_x, state_->last_y});
}

bool ConsoleDevice::output_is_console() const {
  return state_->output_console;
}

void ConsoleDevice::present(const Frame& frame, bool urgent) {
  State& s = *state_;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.last = frame.screen;
    s.last_x = frame.cursor_x;
    s.last_y = frame.cursor_y;
    s.have_frame = true;
    s.frame_held = true;
    // Frames that are not urgent are the timer's: the program goes on at once.
    if (s.output_console && urgent) s.draw();
  }
  s.timer_wake.notify_one();
}

int ConsoleDevice::read_key() {
  State& s = *state_;
  s.draw_held();
  if (!s.input_console) return s.read_byte_key();
  s.raw.enter();
  while (s.keys.empty() && !s.input_ended) s.wait_events(INFINITE);
  if (s.keys.empty()) return kEscape;
  const int key = s.keys.front();
  s.keys.pop_front();
  return key;
}

void ConsoleDevice::pause(int ms) {
  State& s = *state_;
  s.draw_held();
  const int64_t until = steady_ms() + ms;
  for (int64_t left = ms; left > 0; left = until - steady_ms()) {
    // Keys typed meanwhile wait in the queue; a size change repaints at once.
    if (!s.input_console || s.input_ended) {
      Sleep(static_cast<DWORD>(left));
      return;
    }
    s.wait_events(static_cast<DWORD>(left));
  }
}

void ConsoleDevice::bell() {
  if (state_->output_console) MessageBeep(MB_OK);
}

void ConsoleDevice::finish(const Frame& last) {
  finish_once(last);
}

void ConsoleDevice::finish_once(const Frame& last) {
  State& s = *state_;
  if (s.finished) return;
  s.end_timer();
  present(last, true);
  s.finished = true;
  if (s.output_console) {
    s.place_cursor_for_prompt();
  } else if (s.screen_fd >= 0) {
    write_all(s.screen_fd, plain_text(s.last));
  }
  s.raw.leave();
  if (s.has_cursor) {
    SetConsoleCursorInfo(s.output, &s.found_cursor);
    terminal_guard::set_console_cursor(-1, 0, false);
  }
}

void ConsoleDevice::move_plain_text(int fd) {
  if (!state_->output_console) state_->screen_fd = fd;
}

}  // namespace quindora::windows_console
