// A cryptography library that refused a call for a reason of its own, not for want of
// memory (a configuration without the algorithm, a library that cannot start), with the
// library's words for it.
#pragma once

#include <stdexcept>

namespace quindora {

class LibraryRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quindora
