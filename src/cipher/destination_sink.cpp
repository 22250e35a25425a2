#include "cipher/destination_sink.h"

#include "system/write_all.h"

namespace quindora {

Failure DestinationSink::fail(Failure failure) {
  broken_ = failure;
  return failure;
}

// A destination written where it stands is emptied, so one that is the source itself is
// refused before that; a terminal is refused before anything reaches it, since data would
// leave it unusable.
Result<void> DestinationSink::open() {
  if (broken_) return *broken_;
  if (opened_) return {};
  opened_ = true;
  observer_.on_opening_destination();
  if (names_open_file(name_, source_.fd())) return fail({PassOutcome::kSameFile, 0});
  if (const Result<void> opened = destination_.open(name_, source_.permission_bits()); !opened)
    return fail(opened.error());
  if (destination_.is_terminal()) {
    destination_.discard();
    return fail({PassOutcome::kTerminal, 0});
  }
  observer_.on_processing();
  return {};
}

Result<void> DestinationSink::write(const uint8_t* data, size_t size) {
  if (size == 0 && !broken_) return {};
  if (const Result<void> opened = open(); !opened) return opened;
  // A terminal was refused at the opening: the bytes go as they are.
  if (const Result<void> written = write_all_unconverted(destination_.fd(), data, size); !written)
    return fail(written.error());
  return {};
}

// False, with nothing moved, where the start cannot be left for later; a failure to open or
// to move is returned by the next write.
bool DestinationSink::reserve_start(size_t size) {
  if (!open() || !destination_.writable_at_offset()) return false;
  if (const Result<void> sought = seek_from_start(destination_.fd(), size); !sought) {
    fail(sought.error());
    return false;
  }
  reserved_ = size;
  return true;
}

Result<void> DestinationSink::write_start(const uint8_t* data, size_t size) {
  if (const Result<void> opened = open(); !opened) return opened;
  if (size != reserved_) return fail({PassOutcome::kWriteFailed, EINVAL});
  if (const Result<void> written = write_all_at(destination_.fd(), data, size, 0); !written)
    return fail(written.error());
  return {};
}

Result<void> DestinationSink::finish() {
  if (const Result<void> opened = open(); !opened) return opened;
  return destination_.finish();
}

bool DestinationSink::discard() {
  destination_.discard();
  return destination_.left_incomplete();
}

}  // namespace quindora
