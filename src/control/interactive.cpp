#include "control/interactive.h"

#include <cstring>
#include <optional>
#include <string>

#include "console/cp437.h"
#include "console/field_editor.h"
#include "control/pass_screen.h"
#include "control/screen_output.h"
#include "screens/closing_effects.h"
#include "screens/dialog_window.h"
#include "screens/start_screen.h"
#include "system/secret_memory.h"
#include "system/standard_descriptors.h"

namespace quindora {

namespace {

constexpr int kNameLimit = 79;
constexpr size_t kNameSize = kNameLimit + 2;  // the editor's overflow slot and a zero

// Reads one field. The dialog goes on after Enter on a text; Escape leaves, and Enter on an
// empty field runs the empty pass, which shows its first line and stops.
std::optional<Verdict> read_field(Console& con, char* buffer, int limit, bool masked) {
  if (edit_field(con, buffer, limit, masked, kDialogWindow.width()) == FieldEnd::kEscaped)
    return Verdict::kLeave;
  if (buffer[0] == 0) return Verdict::kRunEmptyPass;
  return std::nullopt;
}

// The sequence field, typed into the request's own memory. The editor ends the text with
// a zero, and stores none of its own: a zero key is the start of an extended key.
std::optional<Verdict> read_sequence_field(Console& con, Secret& sequence) {
  sequence.clear();
  char* text = reinterpret_cast<char*>(sequence.data());
  const std::optional<Verdict> verdict = read_field(con, text, kDialogSequenceLimit, true);
  sequence.resize(std::strlen(text));
  return verdict;
}

void show_summary(Console& con, const char* source, const char* destination, size_t length) {
  con.clrscr();
  con.cprintf("Input File : ");
  write_in_colours(con, source, kWhite, kBlue);
  con.cprintf("\n\rOutput File: ");
  write_in_colours(con, destination, kWhite, kBlue);
  con.cprintf("\n\rQuindorall Sequence length : %d\n\r", static_cast<int>(length));
  write_in_colours(con, std::string(length, '*'), kMagenta, kLightGrey);
  write_in_colours(con, "\n\r E to encrypt     [ESC] to EXIT program ", kLightCyan, kBlack);
  write_in_colours(con, " U to unencrypt   Any other to go back  ", kLightCyan, kBlack);
  write_in_colours(con, " S to seal (an age file)                ", kLightCyan, kBlack);
}

// Sealing makes a file that nothing but this sequence opens, so it is typed once more,
// masked, before the pass. When the two differ, a panel says so and the turn ends; neither
// sequence is kept while it waits.
Verdict confirm_sequence(Console& con, Request& request) {
  Secret again(kSequenceCapacity);
  con.clrscr();
  con.cputs("Enter the sequence once more.\n\r");
  char* text = reinterpret_cast<char*>(again.data());
  const bool escaped = edit_field(con, text, kDialogSequenceLimit, true, kDialogWindow.width()) ==
                       FieldEnd::kEscaped;
  again.resize(std::strlen(text));
  const bool same = again == request.sequence;
  again.clear();
  if (escaped) return Verdict::kLeave;
  if (same) return Verdict::kRunPass;
  wipe_sequence(request);
  show_error_panel(con, " Cannot seal input file. ", "The two sequences typed differ");
  con.getch();
  return Verdict::kBackToStart;
}

Verdict decide(Request& request, int key) {
  if (const std::optional<Direction> direction = direction_of_letter(key)) {
    request.direction = *direction;
    return Verdict::kRunPass;
  }
  return key == kEscape ? Verdict::kLeave : Verdict::kBackToStart;
}

void start_turn(Request& request) {
  // The last turn's sequence goes whole, before the start screen waits for a key.
  wipe_sequence(request);
  request.source.clear();
  request.destination.clear();
}

}  // namespace

Verdict ask_request(Request& request, Console& con) {
  // The names are typed in the console's character set; the system opens them as UTF-8.
  char source[kNameSize] = {};
  char destination[kNameSize] = {};
  draw_start_screen(con);
  con.window(kDialogWindow);
  if (con.getch() == kEscape) return Verdict::kLeave;
  con.clrscr();
  con.textcolor(kYellow);
  con.cputs("From :=> ");
  if (const auto verdict = read_field(con, source, kNameLimit, false)) return *verdict;
  request.source = cp437_to_utf8(source);
  con.cputs("\n\rInto :=> ");
  if (const auto verdict = read_field(con, destination, kNameLimit, false)) return *verdict;
  request.destination = cp437_to_utf8(destination);
  con.cputs("\n\rEnter your Quindorall Sequence.");
  con.cputs("\n\rYou are allowed 400 characters.");
  con.cputs("\n\rHit ENTER when done with input.\n\r");
  if (const auto verdict = read_sequence_field(con, request.sequence)) return *verdict;
  set_passphrase_from_sequence(request);
  show_summary(con, source, destination, request.sequence.size());
  const Verdict verdict = decide(request, con.getch());
  if (verdict == Verdict::kRunPass && request.direction == Direction::kSeal)
    return confirm_sequence(con, request);
  return verdict;
}

ProgramOutcome run_interactive(Request& request, Console& con) {
  ProgramOutcome outcome;
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  for (;;) {
    start_turn(request);
    const Verdict verdict = ask_request(request, con);
    if (verdict == Verdict::kLeave) break;
    // Whatever the pass meets, its panel is acknowledged and the next turn follows.
    if (verdict != Verdict::kRunPass && verdict != Verdict::kRunEmptyPass) continue;
    const int screen_fd = screen_descriptor_for(request.destination);
    if (screen_fd != kStandardOutput) outcome.last_screen_fd = screen_fd;
    // The sequence goes as soon as the pass has ended, before its end waits for a key.
    secret_memory::run_then_wipe_stack([&] {
      run_pass_on_screen(con, Road::kInteractive, request.for_pass(),
                         [&request] { wipe_sequence(request); });
    });
  }
  wipe_sequence(request);
  shake_screen(con);
  show_farewell(con);
  return outcome;
}

}  // namespace quindora
