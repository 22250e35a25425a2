// A stream engine's buffers and key store are the only allocations of its pass that can
// fail; this turns their failure into the engine's own result instead of an exception.
#pragma once

#include <cerrno>
#include <new>

#include "cipher/pass_outcome.h"

namespace quindora {

// Runs `pass`; when it runs out of memory, the result is `no_memory` with ENOMEM.
template <class Result, class Pass>
Result unless_out_of_memory(PassOutcome no_memory, Pass pass) {
  try {
    return pass();
  } catch (const std::bad_alloc&) {
    Result result;
    result.outcome = no_memory;
    result.error = ENOMEM;
    return result;
  }
}

}  // namespace quindora
