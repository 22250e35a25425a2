#include "cipher/destination_sink.h"

#include "system/write_all.h"

namespace quindora {

Failure DestinationSink::fail(Failure failure) {
  failure_ = PassResult{failure};
  return failure;
}

// A destination written where it stands is emptied, so one that is the source itself is
// refused before that; a terminal is refused before anything reaches it, since data would
// leave it unusable.
Result<void> DestinationSink::open() {
  if (opened_)
    return failed() ? Result<void>(Failure{failure_.outcome, failure_.error}) : Result<void>();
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
  if (size == 0 && !failed()) return {};
  if (const Result<void> opened = open(); !opened) return opened;
  if (const Result<void> written = write_all(destination_.fd(), data, size); !written)
    return fail(written.error());
  return {};
}

PassResult DestinationSink::finish() {
  if (!open()) return failure_;
  const Result<void> finished = destination_.finish();
  if (!finished) return PassResult{finished.error()};
  return PassResult{};
}

bool DestinationSink::discard() {
  destination_.discard();
  return destination_.left_incomplete();
}

}  // namespace quindora
