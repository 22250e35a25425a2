#include "control/pass_screen.h"

#include <string.h>  // strerror

#include <algorithm>
#include <iterator>

namespace quindora {

namespace {

constexpr int kStatusWidth = 27;
// The count stands one blank behind the colon of " Data Bytes :".
constexpr int kCountOffset = 14;
// The reason starts at cell 42 of the panel: after a 25-character message 16 blanks, and
// one fewer after the 26 characters of the write failure's, so the panel keeps 80 cells.
constexpr int kReasonStart = 41;
constexpr int kReasonWidth = 39;

// How the panel and the line for standard error tell of a failed pass: the message, the
// file it concerns, and a reason of its own where the system has no text for it. The
// messages are 25 or 26 cells; the reasons fit the 39 cells the panel keeps for them.
struct FailureText {
  PassOutcome outcome;
  bool names_source;
  std::string_view message;
  std::string_view reason;  // empty: the system's text for the error
};

constexpr FailureText kFailureTexts[] = {
    {PassOutcome::kOpenSourceFailed, true, " Cannot open input file. ", {}},
    {PassOutcome::kReadFailed, true, " Cannot read input file. ", {}},
    {PassOutcome::kSameFile, false, " Cannot open output file.",
     "It is the same file as the source"},
    {PassOutcome::kTerminal, false, " Cannot open output file.", "It is a terminal"},
    {PassOutcome::kOpenDestinationFailed, false, " Cannot open output file.", {}},
    {PassOutcome::kSealFailed, true, " Cannot seal input file. ", {}},
    {PassOutcome::kOpenSealedFailed, true, " Cannot open sealed file. ", {}},
    {PassOutcome::kWrongSequence, true, " Cannot open sealed file. ",
     "Wrong sequence, or the file was changed"},
    {PassOutcome::kDamaged, true, " Cannot open sealed file. ", "The file is damaged or cut short"},
    {PassOutcome::kNotSealed, true, " Cannot open sealed file. ",
     "Not a sealed file of a known version"},
    {PassOutcome::kCostRefused, true, " Cannot open sealed file. ",
     "Its key would cost too much to compute"},
    {PassOutcome::kNotForSequence, true, " Cannot open sealed file. ",
     "Sealed to a key, not to a sequence"},
    {PassOutcome::kSequenceHasNul, true, " Cannot use the sequence. ",
     "An age passphrase cannot hold a NUL"},
    {PassOutcome::kLooksSealed, true, " Cannot encrypt the file. ",
     "Looks sealed: choose another sequence"},
};

// A write failure, or the closing of the destination, is the only failure left.
constexpr FailureText kWriteFailure{
    PassOutcome::kWriteFailed, false, " Cannot write output file.", {}};

const FailureText& failure_text(PassOutcome outcome) {
  const auto* found =
      std::find_if(std::begin(kFailureTexts), std::end(kFailureTexts),
                   [outcome](const FailureText& text) { return text.outcome == outcome; });
  return found == std::end(kFailureTexts) ? kWriteFailure : *found;
}

std::string reason_of(const PassResult& result) {
  const std::string_view own = failure_text(result.outcome).reason;
  return own.empty() ? std::string(strerror(result.error)) : std::string(own);
}

// The panel's message as words for a line: without its padding and its full stop.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(" .");
  return first == std::string_view::npos ? std::string_view()
                                         : text.substr(first, last - first + 1);
}

void blanks(Console& con, int count, int fore, int back) {
  if (count > 0) highlight(con, std::string(static_cast<size_t>(count), ' '), fore, back);
}

}  // namespace

void show_status_line(Console& con, std::string_view text) {
  highlight(con, text, kBlue, kBrown);
  blanks(con, kStatusWidth - static_cast<int>(text.size()), kBlue, kBrown);
  con.cprintf("\n\r");
}

void show_error_panel(Console& con, std::string_view message, std::string_view reason) {
  // A failure in the middle of the copy comes with the count's colours still set.
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  highlight(con, message, kYellow, kRed);
  blanks(con, std::max(kReasonStart - static_cast<int>(message.size()), 1), kYellow, kRed);
  highlight(con, reason, kYellow, kRed);
  blanks(con, kReasonWidth - static_cast<int>(reason.size()), kYellow, kRed);
}

void PassScreen::on_opening_source() {
  show_status_line(con_, " Opening source file");
}

void PassScreen::on_opening_destination() {
  show_status_line(con_, " Opening destination file");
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

PassResult run_pass_on_screen(Console& con, Road road, const PassRequest& request) {
  PassScreen screen(con, road);
  con.clrscr();
  const PassResult result = run_file_pass(request, screen);
  screen.show_end(result);
  return result;
}

std::string failure_line(const PassRequest& request, const PassResult& result) {
  const FailureText& text = failure_text(result.outcome);
  return "quindora: " + std::string(trimmed(text.message)) + ": " +
         (text.names_source ? request.source : request.destination) + ": " + reason_of(result);
}

std::string incomplete_line(const PassRequest& request) {
  return "quindora: " + request.destination +
         ": left incomplete: it was written in place and cannot be removed";
}

}  // namespace quindora
