// The dialog window of the interactive road as the dialog leaves it for a pass: the whole
// screen cleared in the standard colours, the window over its centre panel.
#pragma once

#include "console/console.h"

namespace quindora::testing {

constexpr Rect kDialogWindowArea{21, 6, 60, 20};

inline void open_dialog_window(Console& con) {
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  con.window(kDialogWindowArea.left, kDialogWindowArea.top, kDialogWindowArea.right,
             kDialogWindowArea.bottom);
}

}  // namespace quindora::testing
