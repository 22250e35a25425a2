#include "terminal/key_decoder.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/keys.h"

namespace quindora {

namespace {

constexpr uint8_t kEsc = 0x1B;

bool is_parameter(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool is_control(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}

// The keys that CSI and SS3 share, named by their final byte: cursor keys, Home, End and
// F1 to F4. rxvt sends the cursor keys in lower case when Shift (CSI) or Ctrl (SS3) is
// held. Zero when the final byte names none of them.
int letter_key(uint8_t final_byte) {
  const auto lower = static_cast<uint8_t>(final_byte | 0x20);
  switch (final_byte) {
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
      break;
  }
  constexpr int kCursor[] = {key::kUp, key::kDown, key::kRight, key::kLeft};
  return lower >= 'a' && lower <= 'd' ? kCursor[lower - 'a'] : 0;
}

// The keys of the form ESC [ n ~ (xterm, VT220 and rxvt numbering). Zero for the others.
int tilde_key(int n) {
  constexpr int kEditing[] = {0,          key::kHome, key::kInsert, key::kDelete, key::kEnd,
                              key::kPgUp, key::kPgDn, key::kHome,   key::kEnd};
  if (n >= 1 && n <= 8) return kEditing[n];
  if (n >= 11 && n <= 15) return key::function(1 + (n - 11));
  if (n >= 17 && n <= 21) return key::function(6 + (n - 17));
  if (n == 23 || n == 24) return key::function(11 + (n - 23));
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
  int second = -1;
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
  if (result.fields == 2) result.second = value;
  return result;
}

// The modifier parameter of xterm's key sequences: 1 plus the bits of Shift (1), Alt (2),
// Ctrl (4) and Meta (8), Meta being taken as Alt. Left out, it is 1.
key::Modifiers modifiers_of(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return key::Modifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// Alt held with a key: the PC's own code for the pair, or nothing.
int alt_key(int key) {
  return is_extended_key(key) ? key::with_modifiers(key, {.alt = true}) : key::with_alt(key);
}

// The terminal's strings that can be told apart: a single control byte but Escape, or an
// escape sequence; a string that two keys claim is left out.
std::vector<KeyString> usable_key_strings(std::vector<KeyString> strings, size_t longest) {
  auto unusable = [longest](const KeyString& s) {
    const bool single_control =
        s.bytes.size() == 1 && is_control(s.bytes[0]) && static_cast<uint8_t>(s.bytes[0]) != kEsc;
    const bool sequence = s.bytes.size() >= 2 && s.bytes.size() <= longest &&
                          static_cast<uint8_t>(s.bytes[0]) == kEsc;
    return !single_control && !sequence;
  };
  strings.erase(std::remove_if(strings.begin(), strings.end(), unusable), strings.end());
  std::vector<KeyString> usable;
  for (const KeyString& s : strings) {
    const auto claims = [&](const KeyString& other) { return other.bytes == s.bytes; };
    const bool ambiguous = std::any_of(strings.begin(), strings.end(), [&](const KeyString& o) {
      return claims(o) && o.key != s.key;
    });
    const bool seen = std::any_of(usable.begin(), usable.end(), claims);
    if (!ambiguous && !seen) usable.push_back(s);
  }
  return usable;
}

}  // namespace

const std::array<KeyDecoder::Step, KeyDecoder::kModes> KeyDecoder::kSteps = {
    &KeyDecoder::take_ground,         &KeyDecoder::take_escape, &KeyDecoder::take_csi,
    &KeyDecoder::take_linux_function, &KeyDecoder::take_ss3,    &KeyDecoder::take_string,
    &KeyDecoder::take_string_escape,  &KeyDecoder::take_utf8,
};

KeyDecoder::KeyDecoder(const Options& options)
    : key_strings_(usable_key_strings(options.key_strings, kMaxSequence)),
      line_feed_is_enter_(options.line_feed_is_enter) {}

void KeyDecoder::feed(const uint8_t* data, size_t size) {
  if (size > 0) waited_ms_ = 0;
  for (size_t i = 0; i < size; ++i) take(data[i]);
}

void KeyDecoder::elapsed(int ms) {
  if (mode_ == Mode::kGround || ms <= 0) return;
  waited_ms_ += ms < kEscapeWaitMs ? ms : kEscapeWaitMs;
  if (waited_ms_ < kEscapeWaitMs) return;
  // Nothing more came: an Escape on its own was the key itself, and Escape with one more
  // byte that would start a sequence was Alt with that key; any other unfinished sequence
  // is dropped, so that none of its bytes turns into typing.
  if (mode_ == Mode::kEscape) emit(kEscape);
  if (mode_ != Mode::kEscape && mode_ != Mode::kUtf8 && sequence_.size() == 2)
    finish_alt(static_cast<uint8_t>(sequence_[1]));
  mode_ = Mode::kGround;
  waited_ms_ = 0;
}

std::optional<int> KeyDecoder::next_key() {
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.front() = 0;  // a freed block of the queue keeps no typed sequence
  keys_.pop_front();
  return key;
}

// Inside an escape sequence every byte is kept, and a sequence that is one of the
// terminal's own strings, and begins no longer one, is its key at once.
void KeyDecoder::take(uint8_t byte) {
  const bool in_sequence = mode_ == Mode::kEscape || mode_ == Mode::kCsi ||
                           mode_ == Mode::kLinuxFunction || mode_ == Mode::kSs3 ||
                           mode_ == Mode::kString;
  if (in_sequence && sequence_.size() < kMaxSequence + 1) {
    sequence_.push_back(static_cast<char>(byte));
    const std::optional<int> own = terminal_key();
    if (own && !terminal_key_goes_on()) {
      mode_ = Mode::kGround;
      emit(*own);
      return;
    }
  }
  (this->*kSteps[static_cast<size_t>(mode_)])(byte);
}

int KeyDecoder::single_byte_key(uint8_t byte) const {
  const std::string one(1, static_cast<char>(byte));
  const auto own = std::find_if(key_strings_.begin(), key_strings_.end(),
                                [&](const KeyString& s) { return s.bytes == one; });
  if (own != key_strings_.end()) return own->key;
  switch (byte) {
    case 0x00:
      return key::kCtrlAt;
    case 0x08:
    case 0x7F:
      return kBackspace;
    case 0x0A:
      return line_feed_is_enter_ ? kEnter : kLineFeed;
    case 0x0D:
      return kEnter;
    default:
      return byte;
  }
}

std::optional<int> KeyDecoder::terminal_key() const {
  const auto own = std::find_if(key_strings_.begin(), key_strings_.end(),
                                [&](const KeyString& s) { return s.bytes == sequence_; });
  if (own == key_strings_.end()) return std::nullopt;
  return own->key;
}

bool KeyDecoder::terminal_key_goes_on() const {
  return std::any_of(key_strings_.begin(), key_strings_.end(), [&](const KeyString& s) {
    return s.bytes.size() > sequence_.size() &&
           s.bytes.compare(0, sequence_.size(), sequence_) == 0;
  });
}

void KeyDecoder::finish_sequence(int known) {
  const int key = terminal_key().value_or(known);
  if (key != 0) emit(key);
}

void KeyDecoder::take_ground(uint8_t byte) {
  if (byte == kEsc) {
    start_escape();
  } else if (byte < 0x80) {
    emit(single_byte_key(byte));
  } else {
    start_utf8(byte, false);
  }
}

void KeyDecoder::start_escape() {
  mode_ = Mode::kEscape;
  sequence_.assign(1, static_cast<char>(kEsc));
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
    case '_':  // APC
      mode_ = Mode::kString;
      return;
    case kEsc:  // the first Escape was a key of its own; the second one waits in turn
      emit(kEscape);
      start_escape();
      return;
    default:
      break;
  }
  // Alt held with another key: the terminal sends ESC before the key's bytes.
  mode_ = Mode::kGround;
  if (byte >= 0x80) {
    start_utf8(byte, true);
  } else {
    finish_alt(byte);
  }
}

// Alt with a character the PC has no code for is dropped, but for the blank, which the
// PC reports as itself.
void KeyDecoder::finish_alt(uint8_t byte) {
  const int key = alt_key(single_byte_key(byte));
  if (key != 0) {
    emit(key);
  } else if (byte == ' ') {
    emit(' ');
  }
}

void KeyDecoder::take_string(uint8_t byte) {
  if (byte == 0x07) mode_ = Mode::kGround;  // BEL ends an OSC string too
  if (byte == kEsc) mode_ = Mode::kStringEscape;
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
  // rxvt ends the editing keys with '$' when Shift is held; no reply the program could be
  // sent has a bare number before that byte.
  const bool rxvt_shifted = byte == '$' && !unknown_ && parameter_count_ > 0 &&
                            std::all_of(parameters_.begin(), parameters_.begin() + parameter_count_,
                                        [](uint8_t p) { return p >= '0' && p <= '9'; });
  if (byte == '[' && parameter_count_ == 0 && !unknown_) {
    mode_ = Mode::kLinuxFunction;
  } else if (is_parameter(byte)) {
    add_parameter(byte);
  } else if (is_final(byte) || rxvt_shifted) {
    mode_ = Mode::kGround;
    finish_csi(byte);
  } else if (is_intermediate(byte)) {
    unknown_ = true;  // no key sequence uses intermediate bytes
  } else {
    abandon(byte);
  }
}

void KeyDecoder::take_linux_function(uint8_t byte) {
  if (byte >= 'A' && byte <= 'E') {
    mode_ = Mode::kGround;
    finish_sequence(key::function(1 + (byte - 'A')));
  } else if (is_final(byte)) {
    mode_ = Mode::kGround;
    finish_sequence(0);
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
  } else if (byte != kEsc) {
    // An escape sequence cut the string short and begins here.
    start_escape();
    take(byte);
  }
}

// xterm sends Shift, Alt and Ctrl as a second parameter ("1;5A", "3;5~"); rxvt marks them
// with the final byte: '^' Ctrl, '@' Ctrl and Shift, '$' Shift.
void KeyDecoder::finish_csi(uint8_t final_byte) {
  if (unknown_) return finish_sequence(0);
  const auto parameters = parse_parameters(parameters_.data(), parameter_count_);
  if (!parameters || parameters->fields > 2) return finish_sequence(0);
  const int first = parameters->first;
  key::Modifiers held = modifiers_of(parameters->second);
  int key = 0;
  if (final_byte == '~' || final_byte == '^' || final_byte == '@' || final_byte == '$') {
    key = tilde_key(first);
    held.ctrl = held.ctrl || final_byte == '^' || final_byte == '@';
    held.shift = held.shift || final_byte == '@' || final_byte == '$';
  } else if (first == -1 || first == 1) {
    key = final_byte == 'Z' ? key::kBackTab : letter_key(final_byte);
    held.shift = held.shift || (final_byte >= 'a' && final_byte <= 'd');
  }
  finish_sequence(key != 0 ? key::with_modifiers(key, held) : 0);
}

// SS3 carries a modifier as its only parameter ("ESC O 5 P"), or as xterm's second one.
void KeyDecoder::finish_ss3(uint8_t final_byte) {
  if (unknown_) return finish_sequence(0);
  const auto parameters = parse_parameters(parameters_.data(), parameter_count_);
  if (!parameters || parameters->fields > 2) return finish_sequence(0);
  key::Modifiers held =
      modifiers_of(parameters->fields == 2 ? parameters->second : parameters->first);
  held.ctrl = held.ctrl || (final_byte >= 'a' && final_byte <= 'd');
  int key = letter_key(final_byte);
  if (key != 0) {
    key = key::with_modifiers(key, held);
  } else if (parameter_count_ == 0) {
    key = keypad_key(final_byte);
  }
  finish_sequence(key);
}

void KeyDecoder::abandon(uint8_t byte) {
  mode_ = Mode::kGround;
  take(byte);
}

// A byte of the upper half begins a character; one that cannot begin one is dropped.
void KeyDecoder::start_utf8(uint8_t lead, bool alt) {
  utf8_.reset();
  if (utf8_.feed(lead) != Utf8Decoder::Step::kNeedMore) return;
  alt_character_ = alt;
  mode_ = Mode::kUtf8;
}

void KeyDecoder::take_utf8(uint8_t byte) {
  const Utf8Decoder::Step step = utf8_.feed(byte);
  if (step == Utf8Decoder::Step::kInvalid) {
    abandon(byte);  // the character broke off; the byte starts something new
    return;
  }
  if (step == Utf8Decoder::Step::kNeedMore) return;
  mode_ = Mode::kGround;
  if (alt_character_) return;
  // Only characters of the upper half come this way; one the PC set lacks is a key
  // without a code.
  const auto code = unicode_to_cp437(utf8_.character());
  emit(code ? *code : kUncodedCharacter);
}

}  // namespace quindora
