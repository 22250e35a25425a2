/*
 * Tries standard output, then standard error: with `> out 2>&1` and destination `out` neither will
 * do, giving -1.
 */
#include "control/screen_output.h"

#include <unistd.h>

#include "system/files.h"

namespace quindora {

int screen_descriptor_for(const std::string& destination) {
  if (isatty(STDOUT_FILENO) || !names_open_file(destination, STDOUT_FILENO)) return STDOUT_FILENO;
  return same_open_file(STDERR_FILENO, STDOUT_FILENO) ? -1 : STDERR_FILENO;
}

}  // namespace quindora
