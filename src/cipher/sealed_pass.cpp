#include "cipher/sealed_pass.h"

#include <cerrno>

#include "cipher/sealed/sealed_stream.h"

namespace quindora {

namespace {

PassResult result_of(const sealed::Result& result, bool sealing) {
  switch (result.status) {
    case sealed::Status::done:
      return {};
    case sealed::Status::read_error:
      return {PassOutcome::kReadFailed, result.error};
    case sealed::Status::write_error:
      return {PassOutcome::kWriteFailed, result.error};
    case sealed::Status::out_of_memory:
      return {sealing ? PassOutcome::kSealFailed : PassOutcome::kOpenSealedFailed, ENOMEM};
    case sealed::Status::not_sealed:
    case sealed::Status::unsupported_version:
      return {PassOutcome::kNotSealed, 0};
    case sealed::Status::cost_out_of_bounds:
      // Sealing takes the program's own cost, which is always within bounds.
      if (sealing) return {PassOutcome::kSealFailed, EINVAL};
      return {PassOutcome::kCostRefused, 0};
    case sealed::Status::wrong_sequence:
      return {PassOutcome::kWrongSequence, 0};
    case sealed::Status::damaged:
      return {PassOutcome::kDamaged, 0};
  }
  return {PassOutcome::kDamaged, 0};
}

}  // namespace

PassResult run_sealed_pass(const PassRequest& request, int source_fd,
                           std::span<const uint8_t> read_already, Destination& destination,
                           const DestinationOpener& open_destination, PassObserver& observer) {
  // The key is derived before the data moves: the processing lines wait for the data.
  observer.on_key_derivation();
  if (const PassResult opened = open_destination(); opened.failed()) return opened;
  bool processing = false;
  const auto show_processing = [&observer, &processing] {
    if (!processing) observer.on_processing();
    processing = true;
  };

  const bool sealing = request.direction == Direction::kSeal;
  const std::span<const uint8_t> sequence(reinterpret_cast<const uint8_t*>(request.sequence.data()),
                                          request.sequence.size());
  // The count shows plaintext bytes, and like the classic count no number before the first.
  const sealed::Progress progress = [&observer, &show_processing](uint64_t bytes) {
    show_processing();
    if (bytes > 0) observer.on_progress(bytes);
  };
  const sealed::Source source{source_fd, read_already};
  const sealed::Result outcome =
      sealing ? sealed::seal_stream(source, destination.fd(), sequence, {}, progress)
              : sealed::open_stream(source, destination.fd(), sequence, {}, progress);
  const PassResult result = result_of(outcome, sealing);
  if (result.failed()) return result;  // the caller gives the destination up
  show_processing();                   // an empty file: no chunk told of it
  if (!destination.finish()) return {PassOutcome::kWriteFailed, errno};
  return result;
}

}  // namespace quindora
