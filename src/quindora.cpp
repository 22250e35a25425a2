// Entry point: the program runs on the process's terminal, which is handed back to the
// shell as it was found, with the last screen left on display.
#include "console/terminal.h"
#include "control/incomplete_output.h"
#include "control/program.h"
#include "control/state.h"
#include "system/secret_memory.h"
#include "system/standard_descriptors.h"

int main(int argc, char** argv) {
  quindora::open_missing_standard_descriptors();
  quindora::secret_memory::forbid_dumps();
  quindora::State state;
  quindora::secret_memory::lock(state.quindorall, sizeof state.quindorall);
  return quindora::run_on_terminal(
      [&](quindora::Console& con) {
        const int status = quindora::run_program(state, con, argc, argv);
        return quindora::ProgramOutcome{status, state.failure};
      },
      &quindora::incomplete_output::remove_now);
}
