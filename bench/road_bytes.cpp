// Prints the bytes the whole interactive road sends to a terminal: the start screen, the
// dialog, one pass over a 1 MiB file, the way back to the start screen and leaving with
// the closing effects. It runs the program's own road on the real terminal device, with
// its screen on a pseudo-terminal and the keys on a pipe, as a user's session would, so
// the pacing and the pauses are real (about five seconds a run). Each colour mode, with a
// cursor move after each glyph outside ASCII (a terminal that may draw them two cells
// wide) and with runs of glyphs (one that was seen to draw them one cell wide).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/terminal.h"
#include "control/interactive.h"
#include "control/state.h"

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

RoadBytes run_road(const std::string& folder, TerminalDevice::Options options) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::exit(1);
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    char buf[65536];
    pollfd p{master, POLLIN, 0};
    while (!stop) {
      if (::poll(&p, 1, 10) > 0 && ::read(master, buf, sizeof buf) <= 0) break;
    }
  });
  int keys[2];
  if (pipe(keys) != 0) std::exit(1);
  // Any key, both names, the sequence, E, a key after the pass; the end of the keys is
  // Escape on the start screen, which leaves.
  const std::string typed = "x" + folder + "/plain\r" + folder + "/sealed\rroad sequence\rex";
  if (::write(keys[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
    std::exit(1);
  close(keys[1]);

  options.in_fd = keys[0];
  options.out_fd = slave;
  RoadBytes bytes;
  {
    TerminalDevice device(options);
    Checkpoint checkpoint(device);
    quindora::Console con(checkpoint);
    quindora::State state;
    quindora::run_interactive(state, con);
    device.finish(quindora::Frame{con.screen(), con.cursor_screen_x(), con.cursor_screen_y()});
    bytes.before_effects = checkpoint.before_effects();
    bytes.total = device.bytes_written();
  }
  stop = true;
  drain.join();
  close(keys[0]);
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
  for (bool one_cell : {false, true}) {
    for (const auto& m : modes) {
      TerminalDevice::Options o;
      o.utf8 = true;
      o.colours = m.mode;
      o.glyphs_one_cell = one_cell;
      const std::string what =
          std::string(m.name) + (one_cell ? ", glyphs in runs" : ", a move after each glyph");
      print_row(what.c_str(), run_road(folder, o));
    }
  }
  std::remove((folder + "/plain").c_str());
  std::remove((folder + "/sealed").c_str());
  rmdir(folder.c_str());
}
