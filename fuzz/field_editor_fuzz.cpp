// Drives the key decoder and the field editor with random terminal bytes and checks what
// must hold whatever the keys: the editor's index and length stay within the limit, the
// byte behind the overflow slot stays 0, nothing is drawn outside the window, the masked
// form shows no character of the text, and the decoder gives the same keys however its
// input is cut into reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/device.h"
#include "console/field_editor.h"
#include "console/keys.h"
#include "screens/dialog_window.h"
#include "terminal/key_decoder.h"

namespace quindora {
namespace {

constexpr int kRowWidth = kDialogWindow.width();  // at which the field wraps

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

bool valid_key(int key) {
  return (key >= 1 && key <= 255) || (key > kExtendedKey && key <= kExtendedKey + 255) ||
         key == kUncodedCharacter;
}

std::vector<int> drain(KeyDecoder& d) {
  std::vector<int> keys;
  while (const auto k = d.next_key()) {
    check(valid_key(*k),
          "decoder gave a key outside 1..255, the extended range and the uncoded character");
    keys.push_back(*k);
  }
  return keys;
}

// Strings of a terminal's own description, among them some that the decoder also knows
// in other meanings, one that is the start of another and one that two keys claim.
const KeyDecoder::Options kTerminalStrings = {
    .key_strings = {{"\x7f", key::kDelete},
                    {"\x1b[L", key::kInsert},
                    {"\x1b[3$", key::kDelete},
                    {"\x1b[1", key::kHome},
                    {"\x1b[1;5D", key::kEnd},
                    {"\x1bP", key::function(1)},
                    {"\x0b", key::kUp},
                    {"\x0b", key::kDown}},
    .line_feed_is_enter = false,
};

std::vector<int> decode_in_pieces(const uint8_t* data, size_t size, size_t piece,
                                  const KeyDecoder::Options& options = {}) {
  KeyDecoder d(options);
  std::vector<int> keys;
  for (size_t at = 0; at < size; at += piece) {
    d.feed(data + at, at + piece < size ? piece : size - at);
    const std::vector<int> more = drain(d);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  d.elapsed(KeyDecoder::kEscapeWaitMs);
  check(!d.waiting(), "decoder still waiting after the Escape wait");
  const std::vector<int> last = drain(d);
  keys.insert(keys.end(), last.begin(), last.end());
  return keys;
}

// Reads come in pieces whose lengths and the pauses behind them are taken from the input
// too; when the input runs out the field is ended with Enter.
class FuzzDevice : public Device {
 public:
  FuzzDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  void present(const Frame& /*frame*/, bool /*urgent*/) override {}
  void pause(int /*ms*/) override {}
  void bell() override {}

  int read_key() override {
    for (;;) {
      if (const auto k = decoder_.next_key()) return *k;
      if (at_ >= size_) {
        if (!decoder_.waiting()) return 13;
        decoder_.elapsed(KeyDecoder::kEscapeWaitMs);
        continue;
      }
      const uint8_t control = data_[at_++];
      const size_t piece = 1 + (control & 0x0F);
      const size_t n = piece < size_ - at_ ? piece : size_ - at_;
      decoder_.feed(data_ + at_, n);
      at_ += n;
      static constexpr int kPauses[4] = {0, 10, KeyDecoder::kEscapeWaitMs - 1,
                                         KeyDecoder::kEscapeWaitMs};
      decoder_.elapsed(kPauses[control >> 6]);
    }
  }

 private:
  KeyDecoder decoder_;
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Setup {
  int l;
  int mask;
  Rect win;
  int x, y;
};

constexpr size_t kSetupBytes = 8;

Setup read_setup(const uint8_t* p) {
  Setup s{};
  s.l = p[0] | ((p[1] & 1) << 8);
  s.mask = (p[1] >> 1) & 1;
  s.win.left = 1 + p[2] % kColumns;
  s.win.top = 1 + p[3] % kRows;
  s.win.right = s.win.left + p[4] % (kColumns - s.win.left + 1);
  s.win.bottom = s.win.top + p[5] % (kRows - s.win.top + 1);
  s.x = 1 + p[6] % (s.win.right - s.win.left + 1);
  s.y = 1 + p[7] % (s.win.bottom - s.win.top + 1);
  return s;
}

bool inside(const Rect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

void check_screen(const Console& con, const Screen& before, const Setup& s) {
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const Cell& c = con.screen().at(x, y);
      if (!inside(s.win, x, y)) {
        check(c == before.at(x, y), "a cell outside the window was written");
      } else if (s.mask != 0) {
        check(c.ch == ' ' || c.ch == '*', "the masked form showed a character");
      }
    }
  }
}

void run_editor(const uint8_t* data, size_t size) {
  const Setup s = read_setup(data);
  FuzzDevice device(data + kSetupBytes, size - kSetupBytes);
  Console con{device};
  // A screen of '#' with the field's window cleared, as the dialog leaves it.
  con.textcolor(kLightGrey);
  con.textbackground(kBlack);
  con.clrscr();
  for (int i = 0; i < kColumns * kRows; ++i) con.putch('#');
  con.window(s.win.left, s.win.top, s.win.right, s.win.bottom);
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  con.gotoxy(s.x, s.y);
  const Screen before = con.screen();

  // Exactly l + 2 bytes, so that AddressSanitizer catches any write past them.
  std::vector<char> buf(static_cast<size_t>(s.l) + 2, 0);
  int last_hi = -1;
  const FieldEnd result =
      edit_field(con, buf.data(), s.l, s.mask != 0, kRowWidth, [&](const FieldProgress& p) {
        check(0 <= p.position && p.position <= p.length && p.length <= s.l,
              "0 <= position <= hi <= l");
        check(buf[static_cast<size_t>(s.l) + 1] == 0, "the byte behind the overflow slot");
        check_screen(con, before, s);
        last_hi = p.length;
      });
  check(result == FieldEnd::kEntered || result == FieldEnd::kEscaped, "Enter or Escape");
  check(last_hi >= 0, "the editor read no key");
  check(con.attribute() == attr_of(kStandardFore, kStandardBack), "standard colours on return");
  if (result == FieldEnd::kEntered) {
    check(std::strlen(buf.data()) == static_cast<size_t>(last_hi), "text ends at the high mark");
  }
}

}  // namespace
}  // namespace quindora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quindora;
  if (size < kSetupBytes) return 0;
  const uint8_t* keys = data + kSetupBytes;
  const size_t n = size - kSetupBytes;
  const std::vector<int> whole = decode_in_pieces(keys, n, n > 0 ? n : 1);
  check(decode_in_pieces(keys, n, 1) == whole, "byte-by-byte reads decode differently");
  check(decode_in_pieces(keys, n, 1 + data[0] % 7) == whole, "split reads decode differently");
  const std::vector<int> own = decode_in_pieces(keys, n, n > 0 ? n : 1, kTerminalStrings);
  check(decode_in_pieces(keys, n, 1, kTerminalStrings) == own,
        "byte-by-byte reads decode differently with a terminal's own strings");
  run_editor(data, size);
  return 0;
}
