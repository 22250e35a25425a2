// How a pass ended: the outcome (system/failure.h) that every engine, the pass and the
// screen share, and what became of the destination.
#pragma once

#include <string>

#include "system/failure.h"

namespace quindora {

struct PassResult : Failure {
  PassResult() = default;
  PassResult(PassOutcome outcome, int error) : Failure{outcome, error} {}
  // cppcheck-suppress noExplicitConstructor
  PassResult(const Failure& failure) : Failure(failure) {}  // NOLINT: a failure is a result
  // A failed pass wrote a regular destination where it stands (see system/destination.h),
  // which keeps the incomplete data.
  bool left_incomplete = false;
  // Words that finish the reason: the library's own, the memory a key needs. Empty: none.
  std::string detail = {};
  bool failed() const {
    return outcome != PassOutcome::kDone && outcome != PassOutcome::kEmptySequence;
  }
};

}  // namespace quindora
