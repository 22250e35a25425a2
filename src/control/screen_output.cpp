/*
 * Chooses the screen's descriptor by testing which open files coincide.
 */
#include "control/screen_output.h"

#include "system/files.h"
#include "system/standard_descriptors.h"
#include "system/terminal_modes.h"

namespace quindora {

int screen_descriptor_for(const std::string& destination) {
  if (is_terminal(kStandardOutput) || !names_open_file(destination, kStandardOutput)) return kStandardOutput;
  // With `>out 2>&1` both are one file, so neither can take the screen.
  return same_open_file(kStandardError, kStandardOutput) ? -1 : kStandardError;
}

}  // namespace quindora
