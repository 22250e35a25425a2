// Entry point: the program runs on the process's terminal, which is handed back to the
// shell as it was found, with the last screen left on display.
#include "control/command_line.h"
#include "control/program.h"
#include "control/request.h"
#include "control/runner.h"
#include "system/arguments.h"
#include "system/incomplete_output.h"
#include "system/secret_memory.h"
#include "system/standard_descriptors.h"

int main(int argc, char** argv) {
  quindora::ProgramArguments arguments(argc, argv);
  argc = arguments.count();
  argv = arguments.values();
  quindora::open_missing_standard_descriptors();
  quindora::secret_memory::forbid_dumps();
  quindora::Request request;
  return quindora::run_on_terminal(
      [&](quindora::Console& con) { return quindora::run_program(request, con, argc, argv); },
      &quindora::incomplete_output::remove_now, quindora::screen_descriptor(argc, argv));
}
