// A stream engine's buffers and key store are the only allocations of its pass that can
// fail, and a cryptography library may refuse a call; this turns either into the engine's
// own result instead of an exception.
#pragma once

#include <cerrno>
#include <new>

#include "cipher/library_refusal.h"
#include "cipher/pass_outcome.h"

namespace quindora {

// Runs `pass`; when it runs out of memory, the result is `no_memory` with ENOMEM, and when
// a library refuses, `refused` with the library's words as its detail.
template <class Result, class Pass>
Result unless_out_of_memory(PassOutcome no_memory, PassOutcome refused, Pass pass) {
  Result result;
  try {
    return pass();
  } catch (const std::bad_alloc&) {
    result.outcome = no_memory;
    result.error = ENOMEM;
  } catch (const LibraryRefusal& refusal) {
    result.outcome = refused;
    result.detail = refusal.what();
  }
  return result;
}

}  // namespace quindora
