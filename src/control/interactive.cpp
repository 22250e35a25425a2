#include "control/interactive.h"

#include <cstring>
#include <string>

#include "cipher/pass.h"
#include "console/cp437.h"
#include "console/field_editor.h"
#include "screens/closing_effects.h"
#include "screens/dialog_window.h"
#include "screens/start_screen.h"

namespace quindora {

namespace {

constexpr int kNameLimit = 79;
constexpr int kSequenceLimit = 399;

// Reads one field; true when the dialog goes on (Enter on a text that is not empty).
bool read_field(State& st, Console& con, char* buf, int limit, int mask) {
  st.doit = getstring(con, buf, limit, mask);
  return st.doit != kLeave && buf[0] != 0;
}

void show_summary(Console& con, const char* namein, const char* nameout, const char* sequence) {
  const size_t length = std::strlen(sequence);
  con.clrscr();
  con.cprintf("Input File : ");
  highlight(con, namein, kWhite, kBlue);
  con.cprintf("\n\rOutput File: ");
  highlight(con, nameout, kWhite, kBlue);
  con.cprintf("\n\rQuindorall Sequence length : %d\n\r", static_cast<int>(length));
  highlight(con, std::string(length, '*'), kMagenta, kLightGrey);
  highlight(con, "\n\r E to encrypt     [ESC] to EXIT program ", kLightCyan, kBlack);
  highlight(con, " U to unencrypt   Any other to go back  ", kLightCyan, kBlack);
}

void decide(State& st, int key) {
  st.encrypt = (key == 'e' || key == 'E') ? 1 : 0;
  st.unencrypt = (key == 'u' || key == 'U') ? 1 : 0;
  st.doit = (key == kEscape ? 48 : 0) + (st.encrypt == 0 && st.unencrypt == 0 ? 1 : 0);
}

}  // namespace

int getinfo(State& st, Console& con) {
  // The names are typed in the console's character set; the system opens them as UTF-8.
  char namein[81] = {};
  char nameout[81] = {};
  newscreen(con);
  con.window(kDialogWindow);
  if (con.getch() == kEscape) {
    st.doit = kLeave;
    return 0;
  }
  con.clrscr();
  con.textcolor(kYellow);
  con.cputs("From :=> ");
  if (!read_field(st, con, namein, kNameLimit, 0)) return 0;
  st.namein = cp437_to_utf8(namein);
  con.cputs("\n\rInto :=> ");
  if (!read_field(st, con, nameout, kNameLimit, 0)) return 0;
  st.nameout = cp437_to_utf8(nameout);
  con.cputs("\n\rEnter your Quindorall Sequence.");
  con.cputs("\n\rYou are allowed 400 characters.");
  con.cputs("\n\rHit ENTER when done with input.\n\r");
  if (!read_field(st, con, st.quindorall, kSequenceLimit, 1)) return 0;
  show_summary(con, namein, nameout, st.quindorall);
  decide(st, con.getch());
  return 0;
}

int run_interactive(State& st, Console& con) {
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  do {
    st.quindorall[0] = 0;
    st.namein.clear();
    st.nameout.clear();
    getinfo(st, con);
    if (st.doit == kRunPass) Quindorall(st, con, 0);
    // Failures were shown on the panel and acknowledged; nothing is left to report.
    st.failure.clear();
  } while (st.doit != kLeave);
  explicit_bzero(st.quindorall, sizeof st.quindorall);
  shake_it(con);
  bye_bye(con);
  return 0;
}

}  // namespace quindora
