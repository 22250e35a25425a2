#include "terminal/terminfo_colours.h"

#include "terminal/terminfo_keys.h"

// term.h defines a macro for every capability name; it comes last so that none of them
// reaches the headers above.
#include <term.h>

namespace quindora {

int terminfo_colours(const std::string& terminal) {
  if (terminal.empty() || !entry_is_a_regular_file(terminal)) return -1;
  int error = 0;
  // The descriptor only tells ncurses whether output is a terminal; it changes nothing.
  if (setupterm(terminal.c_str(), -1, &error) != 0) return -1;  // 0 is ncurses' OK
  const int colours = tigetnum("colors");  // -1 absent, -2 no number capability
  del_curterm(cur_term);
  return colours >= 0 ? colours : -1;
}

}  // namespace quindora
