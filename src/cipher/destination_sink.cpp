#include "cipher/destination_sink.h"

#include <cerrno>

#include "system/write_all.h"

namespace quindora {

bool DestinationSink::fail(PassOutcome outcome, int error) {
  failure_ = PassResult{outcome, error};
  return false;
}

// A destination written where it stands is emptied, so one that is the source itself is
// refused before that; a terminal is refused before anything reaches it, since data would
// leave it unusable.
bool DestinationSink::open() {
  if (opened_) return !failed();
  opened_ = true;
  observer_.on_opening_destination();
  if (names_open_file(name_, source_.fd())) return fail(PassOutcome::kSameFile, 0);
  if (!destination_.open(name_, source_.permission_bits()))
    return fail(PassOutcome::kOpenDestinationFailed, errno);
  if (destination_.is_terminal()) {
    destination_.discard();
    return fail(PassOutcome::kTerminal, 0);
  }
  observer_.on_processing();
  return true;
}

bool DestinationSink::write(const uint8_t* data, size_t size) {
  if (size == 0) return !failed();
  if (!open()) return false;
  // A terminal was refused at the opening: the bytes go as they are.
  if (!write_all_unconverted(destination_.fd(), data, size))
    return fail(PassOutcome::kWriteFailed, errno);
  return true;
}

bool DestinationSink::reserve_start(size_t size) {
  if (!open() || !destination_.writable_at_offset()) return false;
  if (!seek_from_start(destination_.fd(), size)) return fail(PassOutcome::kWriteFailed, errno);
  reserved_ = size;
  return true;
}

bool DestinationSink::write_start(const uint8_t* data, size_t size) {
  if (failed()) return false;
  if (size != reserved_) {
    errno = EINVAL;
    return fail(PassOutcome::kWriteFailed, errno);
  }
  if (!write_all_at(destination_.fd(), data, size, 0))
    return fail(PassOutcome::kWriteFailed, errno);
  return true;
}

PassResult DestinationSink::finish() {
  if (!open()) return failure_;
  switch (destination_.finish()) {
    case Destination::Finish::kDone:
      return PassResult{};
    case Destination::Finish::kNotDurable:
      return PassResult{PassOutcome::kNotDurable, errno};
    case Destination::Finish::kFailed:
      break;
  }
  return PassResult{PassOutcome::kWriteFailed, errno};
}

bool DestinationSink::discard() {
  destination_.discard();
  return destination_.left_incomplete();
}

}  // namespace quindora
