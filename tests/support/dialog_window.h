// The dialog window of the interactive road as the dialog leaves it for a pass: the whole
// screen cleared in the standard colours, the window over its centre panel.
#pragma once

#include "console/console.h"
#include "screens/dialog_window.h"

namespace quindora::testing {

inline void open_dialog_window(Console& con) {
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  con.window(kDialogWindow);
}

}  // namespace quindora::testing
