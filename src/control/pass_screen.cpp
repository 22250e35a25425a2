#include "control/pass_screen.h"

#include <string.h>  // strerror

#include <algorithm>

#include "cipher/age/keys/hybrid.h"
#include "system/secret_memory.h"

namespace quindora {

namespace {

constexpr int kStatusWidth = 27;
// The count stands one blank behind the colon of " Data Bytes :".
constexpr int kCountOffset = 14;
// The reason starts at cell 42 of the panel: after a 25-character message 16 blanks, and
// one fewer after the 26 characters of the write failure's, so the panel keeps 80 cells.
constexpr int kReasonStart = 41;
constexpr int kReasonWidth = 39;

// The panel's messages: 25 or 26 cells.
constexpr std::string_view kOpenInput{" Cannot open input file. "};
constexpr std::string_view kReadInput{" Cannot read input file. "};
constexpr std::string_view kOpenOutput{" Cannot open output file."};
constexpr std::string_view kWriteOutput{" Cannot write output file."};
constexpr std::string_view kFlushOutput{" Cannot flush output file."};
constexpr std::string_view kSealInput{" Cannot seal input file. "};
constexpr std::string_view kOpenSealed{" Cannot open sealed file. "};
constexpr std::string_view kUseSequence{" Cannot use the sequence. "};
constexpr std::string_view kEncryptInput{" Cannot encrypt the file. "};

// The file a failure concerns.
enum class Named { kSource, kDestination };

// How the panel and the line for standard error tell of a failed pass: the message, the
// file it concerns, and a reason of its own where the system has no text for it, which fits
// the 39 cells the panel keeps for it.
struct FailureText {
  Named file;
  std::string_view message;
  std::string_view reason = {};     // empty: the system's text for the error
  std::string_view words = {};      // what the line says; empty: the message's words
  std::string_view next_step = {};  // what the line adds: what the user can do instead
};

using enum Named;

// Every outcome has its case and no default: the compiler names an outcome without a text
// (-Wswitch, an error in this build).
FailureText failure_text(PassOutcome outcome) {
  switch (outcome) {
    case PassOutcome::kDone:
    case PassOutcome::kEmptySequence:
      return {kSource, {}};  // not failures: nothing is shown for them
    case PassOutcome::kOpenSourceFailed:
      return {kSource, kOpenInput};
    case PassOutcome::kReadFailed:
      return {kSource, kReadInput};
    case PassOutcome::kSameFile:
      return {kDestination, kOpenOutput, "It is the same file as the source"};
    case PassOutcome::kTerminal:
      return {kDestination, kOpenOutput, "It is a terminal"};
    case PassOutcome::kOpenDestinationFailed:
      return {kDestination, kOpenOutput};
    case PassOutcome::kWriteFailed:
      return {kDestination, kWriteOutput};
    case PassOutcome::kNotDurable:
      return {kDestination, kFlushOutput, {}, "written, but it may not survive a crash"};
    case PassOutcome::kSealFailed:
      return {kSource, kSealInput};
    case PassOutcome::kOpenSealedFailed:
      return {kSource, kOpenSealed};
    case PassOutcome::kWrongSequence:
      return {kSource, kOpenSealed, "Wrong sequence, or the file was changed"};
    case PassOutcome::kDamaged:
      return {kSource, kOpenSealed, "The file is damaged or cut short"};
    case PassOutcome::kNotSealed:
      return {kSource, kOpenSealed, "Not a sealed file of a known version"};
    case PassOutcome::kCostRefused:
      return {kSource, kOpenSealed, "Its key would cost too much to compute"};
    case PassOutcome::kNotForSequence:
      return {kSource,
              kOpenSealed,
              "Sealed to a key, not to a sequence",
              {},
              "give its identity file: quindora u SRC DST -i KEYFILE"};
    case PassOutcome::kNotForKey:
      return {kSource, kOpenSealed, "Sealed to a sequence, not to a key"};
    case PassOutcome::kNoIdentityMatches:
      return {kSource, kOpenSealed, "No identity opens it"};
    case PassOutcome::kNoPostQuantum:
      return {kSource,
              kOpenSealed,
              "Post-quantum keys: not in this build",
              {},
              age::kPostQuantumHowToGet};
    case PassOutcome::kSequenceHasNul:
      return {kSource, kUseSequence, "An age passphrase cannot hold a NUL"};
    case PassOutcome::kSealRefusedByLibrary:
      return {kSource, kSealInput, "The cryptography library refused"};
    case PassOutcome::kOpenRefusedByLibrary:
      return {kSource, kOpenSealed, "The cryptography library refused"};
    case PassOutcome::kLooksSealed:
      return {kSource, kEncryptInput, "Looks sealed: choose another sequence"};
    case PassOutcome::kSequencesDiffer:
      return {kSource, kUseSequence, "The two sequences typed differ"};
  }
  return {kSource, {}};  // no outcome comes here: the switch has them all
}

// The reason, and after a colon the words that finish it where the result has some.
std::string reason_of(const PassResult& result) {
  const std::string_view own = failure_text(result.outcome).reason;
  const std::string reason = own.empty() ? std::string(strerror(result.error)) : std::string(own);
  return result.detail.empty() ? reason : reason + ": " + result.detail;
}

// The panel's message as words for a line: without its padding and its full stop.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(" .");
  return first == std::string_view::npos ? std::string_view()
                                         : text.substr(first, last - first + 1);
}

void blanks(Console& con, int count, int fore, int back) {
  if (count > 0) write_in_colours(con, std::string(static_cast<size_t>(count), ' '), fore, back);
}

}  // namespace

void show_status_line(Console& con, std::string_view text) {
  write_in_colours(con, text, kBlue, kBrown);
  blanks(con, kStatusWidth - static_cast<int>(text.size()), kBlue, kBrown);
  con.cprintf("\n\r");
}

void show_error_panel(Console& con, std::string_view message, std::string_view reason) {
  // A failure in the middle of the copy comes with the count's colours still set.
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  write_in_colours(con, message, kYellow, kRed);
  blanks(con, std::max(kReasonStart - static_cast<int>(message.size()), 1), kYellow, kRed);
  write_in_colours(con, reason, kYellow, kRed);
  blanks(con, kReasonWidth - static_cast<int>(reason.size()), kYellow, kRed);
}

void PassScreen::on_opening_source() {
  show_status_line(con_, " Opening source file");
}

void PassScreen::on_opening_destination() {
  show_status_line(con_, " Opening destination file");
}

// The derivation takes half a second and more: the line goes out before it begins.
void PassScreen::on_key_derivation() {
  show_status_line(con_, " Deriving key from sequence");
  con_.flush();
}

void PassScreen::on_processing() {
  show_status_line(con_, " Processing data");
  count_x_ = con_.wherex() + kCountOffset;
  count_y_ = con_.wherey();
  show_status_line(con_, " Data Bytes :");
  con_.textbackground(kBrown);
  con_.textcolor(kBlue);
}

// Once per block: the count only grows, so each print covers the one before, and the last
// shows the exact total.
void PassScreen::on_progress(uint64_t bytes) {
  con_.gotoxy(count_x_, count_y_);
  con_.cprintf("%llu", static_cast<unsigned long long>(bytes));
}

void PassScreen::show_end(const PassResult& result) {
  if (result.outcome == PassOutcome::kEmptySequence) return;
  if (result.failed()) {
    show_error_panel(con_, failure_text(result.outcome).message, reason_of(result));
  } else {
    con_.cputs("\r\n");
    show_status_line(con_, " .-=) Hit a Key (=-.");
    show_status_line(con_, " +                 +");
  }
  if (road_ == Road::kInteractive) con_.getch();
}

PassResult run_pass_on_screen(Console& con, Road road, const PassRequest& request,
                              const std::function<void()>& before_end) {
  PassScreen screen(con, road);
  con.clrscr();
  const PassResult result = run_file_pass(request, screen);
  // What the pass's frames left goes before its end is shown and a key awaited.
  secret_memory::wipe_stack_below();
  if (before_end) before_end();
  screen.show_end(result);
  return result;
}

std::string failure_line(const PassRequest& request, const PassResult& result) {
  const FailureText text = failure_text(result.outcome);
  const std::string_view words = text.words.empty() ? trimmed(text.message) : text.words;
  return "quindora: " + std::string(words) + ": " +
         (text.file == kSource ? request.source : request.destination) + ": " + reason_of(result) +
         (text.next_step.empty() ? "" : "; " + std::string(text.next_step));
}

std::string incomplete_line(const PassRequest& request) {
  return "quindora: " + request.destination +
         ": left incomplete: it was written in place and cannot be removed";
}

}  // namespace quindora
