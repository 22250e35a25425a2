// A stand-in for the program, for the terminal tests: it runs small scenes on the real
// terminal through the same plumbing as main (run_on_terminal), so the tests can watch
// the terminal layer from outside, in a pseudo-terminal or behind pipes.
//
//   terminal_probe paint SEED X Y   a random screen, cursor at X,Y, one key, end
//   terminal_probe keys N           reads N keys and shows their codes, end with status 3
//   terminal_probe fail TEXT        paints a line, ends with status 2 and TEXT as failure
//   terminal_probe farewell         a full screen of shades, cursor at 1,24, end
//   terminal_probe bell             rings the bell, one key, end
//   terminal_probe hold SEED        a random screen, keys until 'q', end
//   terminal_probe pass FILE        writes FILE (registered as incomplete) for ever, with
//                                   a running count on screen, never reading a key
//   terminal_probe effects          moves cells with 10 ms pauses for ever
//   terminal_probe crash KIND FILE  registers FILE, enters raw mode, then crashes:
//                                   segv (a real fault), abort, throw (std::terminate)
// Scenes that run for ever show "READY" once they are under way.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/runner.h"
#include "support/random_screen.h"
#include "system/incomplete_output.h"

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

ProgramOutcome hold(Console& con, const char* seed) {
  const quindora::Screen s =
      quindora::testing::random_screen(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)));
  const std::vector<uint8_t> image = quindora::testing::image_of(s);
  con.puttext(1, 1, 80, 25, image.data());
  con.gotoxy(10, 5);
  while (con.getch() != 'q') {
  }
  return {};
}

ProgramOutcome pass(Console& con, const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return {1, "terminal_probe: cannot create the file"};
  quindora::incomplete_output::set(AT_FDCWD, path);
  con.clrscr();
  con.cputs(" Processing data\n\r Data Bytes :");
  const std::vector<char> block(4096, 'x');
  for (long count = 0;; count += static_cast<long>(block.size())) {
    if (write(fd, block.data(), block.size()) < 0) return {1, "terminal_probe: write failed"};
    con.gotoxy(15, 2);
    con.cprintf("%ld", count);
    if (count == 40960) con.cputs(" READY");
    usleep(1000);
  }
}

ProgramOutcome effects(Console& con) {
  const quindora::Screen s = quindora::testing::random_screen(31);
  const std::vector<uint8_t> image = quindora::testing::image_of(s);
  con.puttext(1, 1, 80, 25, image.data());
  con.gotoxy(1, 1);
  con.cputs("READY");
  for (int x = 0;; x = (x + 1) % 79) {
    con.movetext(1 + x, 10, 1 + x, 10, 2 + x, 11);
    con.delay(10);
  }
}

[[noreturn]] void crash(Console& con, const std::string& kind, const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) close(fd);
  quindora::incomplete_output::set(AT_FDCWD, path);
  con.clrscr();
  con.textcolor(quindora::kWhite);
  con.textbackground(quindora::kRed);
  con.cputs("READY");
  con.delay(1);  // raw mode from here on, as in the interactive road
  if (kind == "segv") {
    // A page that may not be touched: a real fault, which no sanitizer turns into
    // anything else.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  } else if (kind == "throw") {
    throw std::runtime_error("probe failure");
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scene = argc > 1 ? argv[1] : "";
  return quindora::run_on_terminal(
      [&](Console& con) -> ProgramOutcome {
        if (scene == "paint" && argc == 5) return paint(con, argv + 2);
        if (scene == "keys" && argc == 3) return keys(con, std::atoi(argv[2]));
        if (scene == "fail" && argc == 3) return fail(con, argv[2]);
        if (scene == "farewell") return farewell(con);
        if (scene == "bell") return bell(con);
        if (scene == "hold" && argc == 3) return hold(con, argv[2]);
        if (scene == "pass" && argc == 3) return pass(con, argv[2]);
        if (scene == "effects") return effects(con);
        if (scene == "crash" && argc == 4) crash(con, argv[2], argv[3]);
        return {64, "terminal_probe: unknown scene"};
      },
      &quindora::incomplete_output::remove_now);
}
