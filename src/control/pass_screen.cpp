#include "control/pass_screen.h"

#include <string.h>  // strerror

#include <algorithm>

namespace quindora {

namespace {

// Fit the 39 cells the panel keeps for the reason.
constexpr std::string_view kSameFile = "It is the same file as the source";
constexpr std::string_view kTerminal = "It is a terminal";
constexpr std::string_view kWrongSequence = "Wrong sequence, or the file was changed";
constexpr std::string_view kDamaged = "The file is damaged or cut short";
constexpr std::string_view kNotSealed = "Not a sealed file of a known version";
constexpr std::string_view kCostRefused = "Its key would cost too much to compute";

constexpr int kStatusWidth = 27;
// The count stands one blank behind the colon of " Data Bytes :".
constexpr int kCountOffset = 14;
// The reason starts at cell 42 of the panel: after a 25-character message 16 blanks, and
// one fewer after the 26 characters of the write failure's, so the panel keeps 80 cells.
constexpr int kReasonStart = 41;
constexpr int kReasonWidth = 39;

// The panel's message for a result that failed.
std::string_view message_of(PassOutcome outcome) {
  switch (outcome) {
    case PassOutcome::kOpenSourceFailed:
      return " Cannot open input file. ";
    case PassOutcome::kReadFailed:
      return " Cannot read input file. ";
    case PassOutcome::kSameFile:
    case PassOutcome::kTerminal:
    case PassOutcome::kOpenDestinationFailed:
      return " Cannot open output file.";
    case PassOutcome::kSealFailed:
      return " Cannot seal input file. ";
    case PassOutcome::kOpenSealedFailed:
    case PassOutcome::kWrongSequence:
    case PassOutcome::kDamaged:
    case PassOutcome::kNotSealed:
    case PassOutcome::kCostRefused:
      return " Cannot open sealed file. ";
    default:
      return " Cannot write output file.";
  }
}

// The failures of the source name it; the others the destination.
bool names_source(PassOutcome outcome) {
  switch (outcome) {
    case PassOutcome::kOpenSourceFailed:
    case PassOutcome::kReadFailed:
    case PassOutcome::kSealFailed:
    case PassOutcome::kOpenSealedFailed:
    case PassOutcome::kWrongSequence:
    case PassOutcome::kDamaged:
    case PassOutcome::kNotSealed:
    case PassOutcome::kCostRefused:
      return true;
    default:
      return false;
  }
}

std::string reason_of(const PassResult& result) {
  switch (result.outcome) {
    case PassOutcome::kSameFile:
      return std::string(kSameFile);
    case PassOutcome::kTerminal:
      return std::string(kTerminal);
    case PassOutcome::kWrongSequence:
      return std::string(kWrongSequence);
    case PassOutcome::kDamaged:
      return std::string(kDamaged);
    case PassOutcome::kNotSealed:
      return std::string(kNotSealed);
    case PassOutcome::kCostRefused:
      return std::string(kCostRefused);
    default:
      return strerror(result.error);
  }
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
    show_error_panel(con_, message_of(result.outcome), reason_of(result));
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
  return "quindora: " + std::string(trimmed(message_of(result.outcome))) + ": " +
         (names_source(result.outcome) ? request.source : request.destination) + ": " +
         reason_of(result);
}

std::string incomplete_line(const PassRequest& request) {
  return "quindora: " + request.destination +
         ": left incomplete: it was written in place and cannot be removed";
}

}  // namespace quindora
