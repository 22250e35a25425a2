// The one-line field editor with which the request dialog reads the file names and the
// sequence: typing over, Left, Right, Backspace, Delete, Enter and Escape, echoed in white
// on blue, plain or masked (an asterisk for every character).
#pragma once

#include <functional>

#include "console/console.h"

namespace quindora {

// What the editor holds after each key, for an observer to follow.
struct FieldProgress {
  int position;  // cursor index in the buffer
  int length;    // of the text: Enter ends it there, Right stops there
  int keypress;  // the key just handled (console/keys.h)
};
using FieldObserver = std::function<void(const FieldProgress&)>;

// The key that ended the field.
enum class FieldEnd { kEntered, kEscaped };

// Reads one line into `buffer` starting at the cursor. `buffer` holds at least limit + 2
// bytes: the text in 0..limit-1, an overflow slot at limit that takes characters typed at
// the limit, and a 0 at limit + 1 that the editor never writes. Returns FieldEnd::kEntered for
// Enter, the text then being buffer[0..length-1] with a 0 behind it, and FieldEnd::kEscaped
// for Escape, the buffer then holding what was typed without a terminator. `masked` echoes an
// asterisk for every character. Stepping back from column 1 goes to column `row_width` of
// the row above (the dialog window's width, whatever window is current). The standard
// colours are set on return; the cursor stays where the last key left it. A character
// without a PC code (kUncodedCharacter) rings the bell and changes nothing.
FieldEnd edit_field(Console& con, char* buffer, int limit, bool masked, int row_width,
                    const FieldObserver& observe = {});

// Moves the cursor one cell back (Left, Backspace); from column 1 to column `row_width` of the row
// above.
void step_cursor_back(Console& con, int row_width);

// Writes the text again from the field's start (`field_x`, `field_y`), one asterisk per
// character when masked, then a blank on green behind it, and puts the cursor back.
void redraw_field(Console& con, const char* buf, int field_x, int field_y, bool masked);

}  // namespace quindora
