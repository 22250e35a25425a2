// Prints the bytes the whole interactive road sends to a terminal: the start screen, the
// dialog, one pass over a 1 MiB file, the way back to the start screen and leaving with
// the closing effects. It runs the program's own road on the real terminal device, on a
// pseudo-terminal with the keys typed at its other side, as a user's session would, so
// the pacing and the pauses are real (about five seconds a run). Each colour mode, on a
// terminal that answers the glyph probe with two cells (each glyph outside ASCII gets a
// cursor move of its own, as before the probe) and with one cell (runs of glyphs).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/console.h"
#include "terminal/terminal.h"
#include "control/interactive.h"
#include "control/request.h"

namespace {

using quindora::TerminalDevice;

// Passes everything on to the terminal and notes how many bytes had gone out when the
// road first paused: the closing effects are the first to pause.
class Checkpoint : public quindora::Device {
 public:
  explicit Checkpoint(TerminalDevice& device) : device_(device) {}
  void present(const quindora::Frame& frame, bool urgent) override {
    device_.present(frame, urgent);
  }
  int read_key() override { return device_.read_key(); }
  void pause(int ms) override {
    if (before_effects_ < 0) before_effects_ = device_.bytes_written();
    device_.pause(ms);
  }
  void bell() override { device_.bell(); }
  long before_effects() const { return before_effects_; }

 private:
  TerminalDevice& device_;
  long before_effects_ = -1;
};

std::string temporary_folder() {
  char name[] = "/tmp/quindora-road-XXXXXX";
  if (mkdtemp(name) == nullptr) std::exit(1);
  return name;
}

void write_file(const std::string& path, size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data.data(), 1, size, f) != size) std::exit(1);
  std::fclose(f);
}

struct RoadBytes {
  long before_effects = 0;
  long total = 0;
};

// The other side of the pseudo-terminal: it reads what the program writes and answers its
// cursor-position reports as a terminal that draws each glyph `width` cells wide would.
void answer_reports(int master, int width, const std::atomic<bool>& stop) {
  char buf[65536];
  std::string tail;
  int asked = 0;
  pollfd p{master, POLLIN, 0};
  while (!stop) {
    if (::poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return;
    tail.append(buf, static_cast<size_t>(n));
    for (size_t at = tail.find("\x1b[6n"); at != std::string::npos; at = tail.find("\x1b[6n")) {
      const std::string answer = "\x1b[1;" + std::to_string(1 + width * (asked++ % 3)) + "R";
      if (::write(master, answer.data(), answer.size()) < 0) return;
      tail.erase(0, at + 4);
    }
    if (tail.size() > 3) tail.erase(0, tail.size() - 3);
  }
}

// Keys typed once the program reads them raw, as a user at the terminal would.
void type_when_raw(int master, int slave, const std::string& keys) {
  termios t{};
  for (int i = 0; i < 1000; ++i) {
    if (tcgetattr(slave, &t) == 0 && (t.c_lflag & ISIG) == 0) break;
    usleep(5000);
  }
  if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::exit(1);
}

RoadBytes run_road(const std::string& folder, quindora::ColourMode colours, int width) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::exit(1);
  std::atomic<bool> stop{false};
  std::thread terminal([&] { answer_reports(master, width, stop); });
  // Any key, both names, the sequence, E, a key after the pass, and Escape on the start
  // screen, which leaves.
  std::thread keys([&] {
    type_when_raw(master, slave,
                  "x" + folder + "/plain\r" + folder + "/sealed\rroad sequence\rex\x1b");
  });

  TerminalDevice::Options options;
  options.in_fd = slave;
  options.out_fd = slave;
  options.utf8 = true;
  options.colours = colours;
  RoadBytes bytes;
  {
    TerminalDevice device(options);
    Checkpoint checkpoint(device);
    quindora::Console con(checkpoint);
    quindora::Request request;
    quindora::run_interactive(request, con);
    device.finish(quindora::Frame{con.screen(), con.cursor_screen_x(), con.cursor_screen_y()});
    bytes.before_effects = checkpoint.before_effects();
    bytes.total = device.bytes_written();
  }
  keys.join();
  stop = true;
  terminal.join();
  close(master);
  close(slave);
  return bytes;
}

void print_row(const char* what, const RoadBytes& b) {
  std::printf("  %-44s %8.1f KB %8.1f KB %8.1f KB\n", what, b.before_effects / 1000.0,
              (b.total - b.before_effects) / 1000.0, b.total / 1000.0);
}

}  // namespace

int main() {
  const std::string folder = temporary_folder();
  write_file(folder + "/plain", 1 << 20);
  std::printf("Bytes of the whole interactive road on an 80x25 terminal\n");
  std::printf("  %-44s %11s %11s %11s\n", "", "to leaving", "effects", "whole road");
  const struct {
    const char* name;
    quindora::ColourMode mode;
  } modes[] = {{"16 colours", quindora::ColourMode::kSixteen},
               {"256 colours", quindora::ColourMode::kPalette256},
               {"24-bit colour", quindora::ColourMode::kTrueColour}};
  for (int width : {2, 1}) {
    for (const auto& m : modes) {
      const std::string what =
          std::string(m.name) + (width == 1 ? ", glyphs one cell wide" : ", glyphs two cells wide");
      print_row(what.c_str(), run_road(folder, m.mode, width));
    }
  }
  std::remove((folder + "/plain").c_str());
  std::remove((folder + "/sealed").c_str());
  rmdir(folder.c_str());
}
