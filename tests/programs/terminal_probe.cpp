// A stand-in for the program, for the terminal tests: it runs small scenes on the real
// terminal through the same plumbing as main (run_on_terminal), so the tests can watch
// the terminal layer from outside, in a pseudo-terminal or behind pipes.
//
//   terminal_probe paint SEED X Y   a random screen, cursor at X,Y, one key, end
//   terminal_probe keys N           reads N keys and shows their codes, end with status 3
//   terminal_probe fail TEXT        paints a line, ends with status 2 and TEXT as failure
//   terminal_probe farewell         a full screen of shades, cursor at 1,24, end
//   terminal_probe bell             rings the bell, one key, end
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "support/random_screen.h"

namespace {

using quindora::Console;
using quindora::ProgramOutcome;

ProgramOutcome paint(Console& con, char** args) {
  const quindora::Screen s =
      quindora::testing::random_screen(static_cast<uint32_t>(std::strtoul(args[0], nullptr, 10)));
  const std::vector<uint8_t> image = quindora::testing::image_of(s);
  con.puttext(1, 1, 80, 25, image.data());
  con.gotoxy(std::atoi(args[1]), std::atoi(args[2]));
  con.getch();
  return {};
}

ProgramOutcome keys(Console& con, int n) {
  con.clrscr();
  con.textcolor(quindora::kYellow);
  con.textbackground(quindora::kBlue);
  con.cputs("keys:");
  for (int i = 0; i < n; ++i) con.cprintf(" %d", con.getch());
  con.cputs(" end");
  return {3, ""};
}

ProgramOutcome fail(Console& con, const char* text) {
  con.clrscr();
  con.cputs("failing");
  return {2, text};
}

ProgramOutcome farewell(Console& con) {
  std::vector<uint8_t> image;
  for (int i = 0; i < 80 * 25; ++i) {
    image.push_back(0xB0);
    image.push_back(quindora::attr_of(quindora::kDarkGrey, quindora::kBlack));
  }
  con.puttext(1, 1, 80, 25, image.data());
  con.gotoxy(1, 24);
  return {};
}

ProgramOutcome bell(Console& con) {
  con.clrscr();
  con.cputs("ring\a");
  con.getch();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scene = argc > 1 ? argv[1] : "";
  return quindora::run_on_terminal([&](Console& con) -> ProgramOutcome {
    if (scene == "paint" && argc == 5) return paint(con, argv + 2);
    if (scene == "keys" && argc == 3) return keys(con, std::atoi(argv[2]));
    if (scene == "fail" && argc == 3) return fail(con, argv[2]);
    if (scene == "farewell") return farewell(con);
    if (scene == "bell") return bell(con);
    return {64, "terminal_probe: unknown scene"};
  });
}
