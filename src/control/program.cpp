#include "control/program.h"

namespace quindora {

int run_program(State& /*state*/, Console& /*con*/, int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace quindora
