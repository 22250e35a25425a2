// Prints what the renderer sends to the terminal for typical frames, and how long it takes
// to work them out: bytes per full frame, per unchanged frame, per small change. The whole
// interactive road's bytes come from road_bytes.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "screens/start_screen.h"
#include "terminal/renderer.h"

namespace {

using quindora::Frame;
using quindora::Renderer;
using quindora::Screen;

// The generator's sequence is fixed by the C++ standard, so a seed gives the same screen in each
// run and the byte counts stay comparable. The braces draw the character before the attribute,
// whose top bit stays clear.
Screen random_screen(unsigned seed) {
  std::mt19937 gen(seed);
  Screen s;
  for (auto& c : s.cells)
    c = {static_cast<uint8_t>(gen() % 256), static_cast<uint8_t>(gen() % 128)};
  return s;
}

// Draws on a device without a terminal and returns the screen by value, as console and device end
// with the call.
Screen start_screen() {
  quindora::HeadlessDevice device;
  quindora::Console con(device);
  quindora::draw_start_screen(con);
  return con.screen();
}

void row(const char* what, size_t bytes) {
  std::printf("  %-44s %7zu bytes\n", what, bytes);
}

template <typename F>
double microseconds_each(int rounds, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f();
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  return took.count() / rounds;
}

}  // namespace

int main() {
  const Screen start = start_screen();
  const Screen noise = random_screen(1);
  std::printf("Bytes sent to the terminal\n");
  // A new renderer for each row, so that each one measures a first frame with nothing sent before.
  for (bool utf8 : {true, false}) {
    Renderer r(utf8);
    row(utf8 ? "start screen, first frame (UTF-8)" : "start screen, first frame (ASCII stand-ins)",
        r.render(Frame{start, 1, 1}).size());
  }
  const struct {
    const char* what;
    quindora::ColourMode mode;
  } modes[] = {{"start screen, glyphs in runs, 16 colours", quindora::ColourMode::kSixteen},
               {"start screen, glyphs in runs, 256 colours", quindora::ColourMode::kPalette256},
               {"start screen, glyphs in runs, 24-bit", quindora::ColourMode::kTrueColour}};
  for (const auto& m : modes) {
    Renderer r(true, m.mode);
    r.set_glyphs_one_cell(true);
    row(m.what, r.render(Frame{start, 1, 1}).size());
  }
  // The order of these rows matters: each frame is measured against the one before it on the same
  // renderer.
  Renderer r;
  row("random screen, first frame", r.render(Frame{noise, 1, 1}).size());
  row("same screen again", r.render(Frame{noise, 1, 1}).size());
  row("same screen, cursor moved", r.render(Frame{noise, 2, 1}).size());
  Screen one = noise;
  // The cursor stays at 2, 1 as in the row before, so the cell is the only change.
  one.at(40, 12) = {'x', 0x1E};
  row("one cell changed", r.render(Frame{one, 2, 1}).size());
  Renderer count;
  Screen pass;
  // Sends the blank screen uncounted, so the sum holds updates alone.
  count.render(Frame{pass, 1, 1});
  long bytes = 0;
  for (long n = 0; n < 1000; ++n) {
    // Grows from "0" to "65470464", eight digits in columns 15 to 22. It never gets shorter, so no
    // old digit needs clearing.
    const std::string digits = std::to_string(n * 65536);
    for (size_t i = 0; i < digits.size(); ++i)
      pass.at(15 + static_cast<int>(i), 4) = {static_cast<uint8_t>(digits[i]), 0x61};
    bytes += static_cast<long>(count.render(Frame{pass, 1, 5}).size());
  }
  row("a running count, per update (mean of 1000)", static_cast<size_t>(bytes / 1000));
  Renderer swap;
  // Not counted: it only puts the first random screen in place to be replaced.
  swap.render(Frame{noise, 1, 1});
  const Screen other = random_screen(2);
  row("random screen over another", swap.render(Frame{other, 1, 1}).size());

  std::printf("Time to work out a frame\n");
  bool flip = false;
  Renderer timed;
  const double full = microseconds_each(2000, [&] {
    // Switches screens each round, so no frame repeats the last. After 2000 rounds, an even
    // number, flip is false and `other` was shown last, so the next measurement finds nothing
    // changed from its first round on.
    flip = !flip;
    timed.render(Frame{flip ? noise : other, 1, 1});
  });
  const double same = microseconds_each(20000, [&] { timed.render(Frame{other, 1, 1}); });
  std::printf("  %-44s %7.1f us\n", "whole random screen changed", full);
  std::printf("  %-44s %7.1f us\n", "nothing changed", same);
}
