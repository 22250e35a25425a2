// Asks the terminal how many cells it gives the glyphs the screens are drawn with. Box
// lines and shades are East Asian "ambiguous width": a terminal set up for CJK text draws
// them two cells wide, and then a cursor move after each glyph keeps the rows in place.
// Where the terminal says one cell, the renderer sends runs of glyphs without those moves.
//
// The probe prints a box glyph and a shade glyph with a cursor-position report (ESC [ 6 n,
// answered ESC [ row ; column R) before, between and after them; the caller chooses where
// (autowrap off) and paints those cells again. Nothing waits for the answers: they are
// picked out of the terminal's input as they come.
//
// It may ask the terminal for its colours too (terminal/colour_query.h), before the first
// report: once the reports are in, so are the replies of a terminal that gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/colour_mode.h"
#include "terminal/colour_query.h"

namespace quindora {

struct GlyphProbeResult {
  bool answered = false;  // every report came back
  int row = 0;            // where the cursor stood (1-based); 0 when not answered
  int column = 0;
  bool one_cell = false;  // the box and the shade glyph each took one cell
  // The best colours the terminal said it shows, when it was asked and said so.
  std::optional<ColourMode> colours;
};

class GlyphProbe {
 public:
  // `glyphs` false: only the cursor's position is asked for (a terminal that is not set up
  // for UTF-8 gets no glyphs). `ask_colours`: the colour questions go first.
  explicit GlyphProbe(bool glyphs = true, bool ask_colours = false) : glyphs_(glyphs) {
    if (ask_colours) colours_.emplace();
  }

  // The bytes to write to the terminal, and how many cells of its row they may cover: a
  // terminal that knows no colour question may show it as text.
  std::string request() const;
  static constexpr int kCellsAtMost = 4;
  int cells_at_most() const;

  // Bytes read from the terminal: the reports are taken out, anything else (keys typed
  // meanwhile) comes back in order. A report cut off at the end waits for the next bytes.
  std::string take_reports(std::string_view bytes);
  // The start of a report held back at the end of the bytes taken so far, handed back
  // when no more reports are to be looked for.
  std::string release_held();

  bool complete() const { return reports_.size() >= expected(); }
  GlyphProbeResult result() const;

 private:
  struct Position {
    int row;
    int column;
  };
  size_t expected() const { return glyphs_ ? 3 : 1; }

  bool glyphs_;
  std::optional<ColourQuery> colours_;
  std::vector<Position> reports_;
  std::string held_;
};

}  // namespace quindora
