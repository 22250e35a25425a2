/*
 * Wraps a libvterm terminal and turns its state into plain values that tests can compare. Bytes
 * enter through feed, and while libvterm parses them it calls back into VirtualTerminalCallbacks,
 * which keeps scrolled-off rows, bells, cursor properties and answers in the object. Cells and the
 * cursor position are not copied but read from libvterm on each request. Positions are 1-based
 * outside and 0-based in libvterm, so cell, cursor_x and cursor_y convert between them.
 */
#include "support/virtual_terminal.h"

#include <vterm.h>

#include "console/cp437.h"

namespace quindora::testing {

namespace {

std::u32string utf8_to_u32(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // The mask strips the length bits of the lead byte. For C3 A9, n is 2 and the mask 0x1F,
    // leaving 3; the next byte adds 0x29, which gives 0xE9.
    char32_t ch = n == 1 ? b : b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < text.size(); ++k)
      ch = ch << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(ch);
    i += n;
  }
  return out;
}

}  // namespace

// A named struct outside the unnamed namespace, so that the header's friend declaration gives
// these functions the private fields. `user` is the VirtualTerminal registered in the constructor.
struct VirtualTerminalCallbacks {
  static int pushline(int cols, const VTermScreenCell* cells, void* user) {
    auto* vt = static_cast<VirtualTerminal*>(user);
    ++vt->scrolled_;
    std::string text;
    for (int x = 0; x < cols; ++x) {
      // libvterm puts 0xFFFFFFFF in the right half of a wide character. Writing a blank there
      // keeps one character per column, which popline relies on when it indexes the text by x.
      const uint32_t ch = cells[x].chars[0];
      append_utf8(text, (ch == 0 || ch == 0xFFFFFFFFu) ? U' ' : char32_t{ch});
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    vt->history_.push_back(text);
    return 1;
  }
  // Growing, a terminal like xterm takes the newest lines of its scrollback back onto the
  // top of the screen.
  static int popline(int cols, VTermScreenCell* cells, void* user) {
    auto* vt = static_cast<VirtualTerminal*>(user);
    // Returning 0 tells libvterm there is no line to take back.
    if (!vt->pulls_back_ || vt->history_.empty()) return 0;
    const std::u32string text = utf8_to_u32(vt->history_.back());
    vt->history_.pop_back();
    VTermColor fore, back;
    // The history holds text only, so a line comes back in the default colours, whatever it had
    // before.
    vterm_state_get_default_colors(vterm_obtain_state(vt->vt_), &fore, &back);
    for (int x = 0; x < cols; ++x) {
      cells[x] = VTermScreenCell{};
      cells[x].chars[0] =
          static_cast<size_t>(x) < text.size() ? text[static_cast<size_t>(x)] : U' ';
      cells[x].width = 1;
      cells[x].fg = fore;
      cells[x].bg = back;
    }
    return 1;
  }
  static int termprop(VTermProp prop, VTermValue* val, void* user) {
    auto* vt = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) vt->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) vt->cursor_shape_ = val->number;
    if (prop == VTERM_PROP_CURSORBLINK) vt->cursor_blink_ = val->boolean != 0;
    return 1;
  }
  static void output(const char* s, size_t len, void* user) {
    static_cast<VirtualTerminal*>(user)->answers_.append(s, len);
  }
  static int bell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells_;
    return 1;
  }
};

namespace {

const VTermScreenCallbacks kCallbacks = {
    nullptr,  // damage
    nullptr,  // moverect
    nullptr,  // movecursor
    &VirtualTerminalCallbacks::termprop,
    &VirtualTerminalCallbacks::bell,
    nullptr,  // resize
    &VirtualTerminalCallbacks::pushline,
    &VirtualTerminalCallbacks::popline,
};

// The default test comes first because a default colour also carries an ordinary index or RGB
// value. Indices stay below kRgbColour, so the ranges cannot meet: 24-bit red gives 1000 +
// 0xFF0000.
int colour_of(const VTermColor& c, bool fore) {
  if (fore ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kRgbColour + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

static_assert(kBlockCursor == VTERM_PROP_CURSORSHAPE_BLOCK &&
              kUnderlineCursor == VTERM_PROP_CURSORSHAPE_UNDERLINE);

}  // namespace

VirtualTerminal::VirtualTerminal(int cols, int rows)
    : vt_(vterm_new(rows, cols)), screen_(vterm_obtain_screen(vt_)), cols_(cols), rows_(rows) {
  vterm_set_utf8(vt_, 1);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_output_set_callback(vt_, &VirtualTerminalCallbacks::output, this);
  // The reset comes after the callbacks are set, so the cursor properties it announces reach the
  // fields.
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
  // This frees the screen as well, which belongs to the terminal.
  vterm_free(vt_);
}

namespace {

// How many bytes at the end of `s` start a UTF-8 character that is not complete yet.
size_t unfinished_tail(const std::string& s) {
  // After E2 98 the loop passes 98, finds E2 at back 2 needing 3 bytes, and returns 2; once BA
  // follows, it returns 0.
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto b = static_cast<unsigned char>(s[s.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

}  // namespace

// libvterm turns a UTF-8 character split across two writes into U+FFFD, while a real
// terminal waits for the rest; so an unfinished tail waits here for the next bytes.
void VirtualTerminal::feed(std::string_view bytes) {
  held_.append(bytes);
  const size_t keep = unfinished_tail(held_);
  vterm_input_write(vt_, held_.data(), held_.size() - keep);
  held_.erase(0, held_.size() - keep);
  vterm_screen_flush_damage(screen_);
}

std::string VirtualTerminal::take_answers() {
  std::string out;
  out.swap(answers_);
  return out;
}

void VirtualTerminal::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  // May call pushline or popline before it returns, so history_ can change here.
  vterm_set_size(vt_, rows, cols);
  vterm_screen_flush_damage(screen_);
}

TermCell VirtualTerminal::cell(int x, int y) const {
  VTermScreenCell c{};
  TermCell out;
  // Outside the terminal a cell reads as a blank in default colours.
  if (x < 1 || y < 1 || x > cols_ || y > rows_) return out;
  vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c);
  out.ch = (c.chars[0] == 0 || c.chars[0] == 0xFFFFFFFFu) ? U' ' : char32_t{c.chars[0]};
  out.fore = colour_of(c.fg, true);
  out.back = colour_of(c.bg, false);
  out.width = static_cast<unsigned char>(c.width);
  out.bold = c.attrs.bold != 0;
  out.blink = c.attrs.blink != 0;
  return out;
}

std::string VirtualTerminal::row_text(int y) const {
  std::string out;
  for (int x = 1; x <= cols_; ++x) append_utf8(out, cell(x, y).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string VirtualTerminal::dump() const {
  std::string out;
  for (int y = 1; y <= rows_; ++y) out += row_text(y) + "\n";
  return out;
}

// Rows are trimmed first, so blanks at the end of `text` match only if something follows them in
// the row.
bool VirtualTerminal::shows(std::string_view text) const {
  for (int y = 1; y <= rows_; ++y)
    if (row_text(y).find(text) != std::string::npos) return true;
  return false;
}

int VirtualTerminal::cursor_x() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int VirtualTerminal::cursor_y() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

TermCell shown_cell(const Cell& cell) {
  TermCell shown;
  shown.ch = cp437_to_unicode(cell.ch);
  if (!(cell.attr & kTerminalDefaultBit)) {
    // Attribute 0x4E has foreground 14, shown as ANSI 11, and background 4, shown as ANSI 1.
    shown.fore = kAnsiOfPc[cell.attr & 15];
    shown.back = kAnsiOfPc[(cell.attr >> 4) & 7];
  }
  return shown;
}

bool terminal_shows(const VirtualTerminal& term, const Screen& screen, int cols, int rows,
                    int rows_up) {
  // With 25 rows and `rows_up` 2, terminal rows 1 to 23 are compared with screen rows 3 to 25; the
  // two lowest terminal rows are not checked.
  for (int y = 1; y + rows_up <= rows; ++y)
    for (int x = 1; x <= cols; ++x) {
      const TermCell want = shown_cell(screen.at(x, y + rows_up));
      const TermCell got = term.cell(x, y);
      if (got.ch != want.ch || got.fore != want.fore || got.back != want.back) return false;
    }
  return true;
}

}  // namespace quindora::testing
