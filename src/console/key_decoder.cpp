#include "console/key_decoder.h"

#include "console/cp437.h"
#include "console/keys.h"

namespace quindora {

namespace {

bool is_parameter(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// The keys that CSI and SS3 share, named by their final byte: cursor keys, Home, End and
// F1 to F4. rxvt sends the cursor keys with Shift or Ctrl in lower case. Zero when the
// final byte names none of them.
int letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
    case 'a':
      return key::kUp;
    case 'B':
    case 'b':
      return key::kDown;
    case 'C':
    case 'c':
      return key::kRight;
    case 'D':
    case 'd':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return key::function(1 + (final_byte - 'P'));
    default:
      return 0;
  }
}

// The keys of the form ESC [ n ~ (xterm, VT220 and rxvt numbering). Zero for the others.
int tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kInsert;
    case 3:
      return key::kDelete;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPgUp;
    case 6:
      return key::kPgDn;
    case 23:
      return key::function(11);
    case 24:
      return key::function(12);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return key::function(1 + (n - 11));
  if (n >= 17 && n <= 21) return key::function(6 + (n - 17));
  return 0;
}

// The numeric keypad in application mode sends ESC O and a letter for each key; those
// keys have characters.
int keypad_key(uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
  switch (final_byte) {
    case 'M':
      return kEnter;
    case 'X':
      return '=';
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    default:
      return 0;
  }
}

// The parameters of a key sequence: "n" or "n;modifier", each number possibly left out.
struct KeyParameters {
  int first = -1;  // -1 when left out
  int fields = 1;
};

// Nothing when the parameters hold anything but digits and semicolons (private markers of
// mouse reports and the like, sub-parameters) or a number too large to be a key's.
std::optional<KeyParameters> parse_parameters(const uint8_t* p, size_t n) {
  KeyParameters result;
  int value = -1;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == ';') {
      if (result.fields == 1) result.first = value;
      ++result.fields;
      value = -1;
    } else if (p[i] >= '0' && p[i] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (p[i] - '0');
      if (value > 9999) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (result.fields == 1) result.first = value;
  return result;
}

}  // namespace

void KeyDecoder::feed(const uint8_t* data, size_t size) {
  if (size > 0) waited_ms_ = 0;
  for (size_t i = 0; i < size; ++i) take(data[i]);
}

void KeyDecoder::elapsed(int ms) {
  if (mode_ == Mode::kGround || ms <= 0) return;
  waited_ms_ += ms < kEscapeWaitMs ? ms : kEscapeWaitMs;
  if (waited_ms_ < kEscapeWaitMs) return;
  // Nothing more came: an Escape on its own was the key itself; any other unfinished
  // sequence is dropped, so that none of its bytes turns into typing.
  if (mode_ == Mode::kEscape) emit(kEscape);
  mode_ = Mode::kGround;
  waited_ms_ = 0;
}

std::optional<int> KeyDecoder::next_key() {
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::take(uint8_t byte) {
  switch (mode_) {
    case Mode::kGround:
      take_ground(byte);
      break;
    case Mode::kEscape:
      take_escape(byte);
      break;
    case Mode::kCsi:
      take_csi(byte);
      break;
    case Mode::kLinuxFunction:
      take_linux_function(byte);
      break;
    case Mode::kSs3:
      take_ss3(byte);
      break;
    case Mode::kString:
      if (byte == 0x07) mode_ = Mode::kGround;  // BEL ends an OSC string too
      if (byte == 0x1B) mode_ = Mode::kStringEscape;
      break;
    case Mode::kStringEscape:
      take_string_escape(byte);
      break;
    case Mode::kUtf8:
      take_utf8(byte);
      break;
  }
}

void KeyDecoder::take_ground(uint8_t byte) {
  switch (byte) {
    case 0x00:
      emit(key::kCtrlAt);
      return;
    case 0x08:
    case 0x7F:
      emit(kBackspace);
      return;
    case 0x0A:
    case 0x0D:
      emit(kEnter);
      return;
    case 0x1B:
      mode_ = Mode::kEscape;
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    emit(byte);
  } else {
    start_utf8(byte, false);
  }
}

void KeyDecoder::take_escape(uint8_t byte) {
  switch (byte) {
    case '[':
      start_sequence(Mode::kCsi);
      return;
    case 'O':
      start_sequence(Mode::kSs3);
      return;
    case ']':  // OSC
    case 'P':  // DCS
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      mode_ = Mode::kString;
      return;
    case 0x1B:  // the first Escape was a key of its own; the second one waits in turn
      emit(kEscape);
      return;
    default:
      break;
  }
  // Alt held with another key: the terminal sends ESC before the key's bytes. The program
  // has no use for Alt keys, so the pair is swallowed.
  mode_ = Mode::kGround;
  if (byte >= 0x80) start_utf8(byte, true);
}

void KeyDecoder::start_sequence(Mode mode) {
  mode_ = mode;
  parameter_count_ = 0;
  unknown_ = false;
}

void KeyDecoder::add_parameter(uint8_t byte) {
  if (parameter_count_ == kMaxParameters) {
    unknown_ = true;
    return;
  }
  parameters_[parameter_count_++] = byte;
}

void KeyDecoder::take_csi(uint8_t byte) {
  if (byte == '[' && parameter_count_ == 0 && !unknown_) {
    mode_ = Mode::kLinuxFunction;
  } else if (is_parameter(byte)) {
    add_parameter(byte);
  } else if (is_intermediate(byte)) {
    unknown_ = true;  // no key sequence uses intermediate bytes
  } else if (is_final(byte)) {
    mode_ = Mode::kGround;
    finish_csi(byte);
  } else {
    abandon(byte);
  }
}

void KeyDecoder::take_linux_function(uint8_t byte) {
  if (byte >= 'A' && byte <= 'E') {
    mode_ = Mode::kGround;
    emit(key::function(1 + (byte - 'A')));
  } else if (is_final(byte)) {
    mode_ = Mode::kGround;
  } else {
    abandon(byte);
  }
}

void KeyDecoder::take_ss3(uint8_t byte) {
  if (is_parameter(byte)) {
    add_parameter(byte);  // a modifier, as some terminals send with F1 to F4
  } else if (is_final(byte)) {
    mode_ = Mode::kGround;
    finish_ss3(byte);
  } else {
    abandon(byte);
  }
}

void KeyDecoder::take_string_escape(uint8_t byte) {
  if (byte == '\\') {
    mode_ = Mode::kGround;  // ESC \ is the string terminator
  } else if (byte != 0x1B) {
    // An escape sequence cut the string short and begins here.
    mode_ = Mode::kEscape;
    take_escape(byte);
  }
}

void KeyDecoder::finish_csi(uint8_t final_byte) {
  if (unknown_) return;
  const auto parameters = parse_parameters(parameters_.data(), parameter_count_);
  if (!parameters || parameters->fields > 2) return;
  const int first = parameters->first;
  int key = 0;
  if (final_byte == '~' || final_byte == '^' || final_byte == '@') {
    key = tilde_key(first);  // '^' and '@' are rxvt's forms with Ctrl and Ctrl-Shift
  } else if (first == -1 || first == 1) {
    key = final_byte == 'Z' ? key::kBackTab : letter_key(final_byte);
  }
  if (key != 0) emit(key);
}

void KeyDecoder::finish_ss3(uint8_t final_byte) {
  if (unknown_) return;
  int key = letter_key(final_byte);
  if (key == 0 && parameter_count_ == 0) key = keypad_key(final_byte);
  if (key != 0) emit(key);
}

void KeyDecoder::abandon(uint8_t byte) {
  mode_ = Mode::kGround;
  take(byte);
}

// A lead byte tells how many continuation bytes follow and, for its first one, the range
// that rules out overlong forms, surrogates and code points above U+10FFFF. Any other
// byte at this place is invalid and dropped.
void KeyDecoder::start_utf8(uint8_t lead, bool alt) {
  continuation_low_ = 0x80;
  continuation_high_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_left_ = 1;
    code_point_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_left_ = 2;
    code_point_ = lead & 0x0F;
    if (lead == 0xE0) continuation_low_ = 0xA0;
    if (lead == 0xED) continuation_high_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_left_ = 3;
    code_point_ = lead & 0x07;
    if (lead == 0xF0) continuation_low_ = 0x90;
    if (lead == 0xF4) continuation_high_ = 0x8F;
  } else {
    return;
  }
  alt_character_ = alt;
  mode_ = Mode::kUtf8;
}

void KeyDecoder::take_utf8(uint8_t byte) {
  if (byte < continuation_low_ || byte > continuation_high_) {
    abandon(byte);  // the character broke off; the byte starts something new
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  continuation_low_ = 0x80;
  continuation_high_ = 0xBF;
  if (--continuation_left_ > 0) return;
  mode_ = Mode::kGround;
  if (alt_character_) return;
  // Only characters of the upper half come this way; one the PC set lacks is dropped.
  if (const auto code = unicode_to_cp437(code_point_)) emit(*code);
}

}  // namespace quindora
