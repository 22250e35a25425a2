// The read-until-full loop, the same on every system: it stands on the system's own
// read_some() and wait_readable().
#include "system/reading.h"

#include <cerrno>

namespace quindora {

Result<size_t> read_full(int fd, uint8_t* data, size_t size, const std::atomic<bool>* stop) {
  size_t done = 0;
  while (done < size) {
    if (stop != nullptr && !wait_readable(fd, *stop))
      return Failure{PassOutcome::kReadFailed, ECANCELED};
    const Result<size_t> n = read_some(fd, data + done, size - done);
    if (!n) return n;
    if (*n == 0) break;
    done += *n;
  }
  return done;
}

}  // namespace quindora
