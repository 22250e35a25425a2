/*
 * Runs one seal or open of an age stream between a source descriptor and a Destination, and
 * translates the engine's status into a PassResult. The engine gets callbacks for opening the
 * output and for progress, so it decides when the destination is opened. A failure reported by the
 * opener comes before the engine's status, and the destination is finished only when both
 * succeeded.
 */
#include "cipher/age_pass.h"

#include <cerrno>

#include "cipher/age/age_stream.h"

namespace quindora {

namespace {

PassResult result_of(const age::Result& result, bool sealing) {
  switch (result.status) {
    case age::Status::done:
      return {};
    case age::Status::read_error:
      return {PassOutcome::kReadFailed, result.error};
    case age::Status::write_error:
      return {PassOutcome::kWriteFailed, result.error};
    case age::Status::out_of_memory:
      // The only status whose outcome depends on the direction.
      return {sealing ? PassOutcome::kSealFailed : PassOutcome::kOpenSealedFailed, ENOMEM};
    case age::Status::output_refused:
      return {PassOutcome::kOpenDestinationFailed, 0};  // the opener's own result stands
    case age::Status::passphrase_nul:
      return {PassOutcome::kSequenceHasNul, 0};
    case age::Status::unknown_version:
      return {PassOutcome::kNotSealed, 0};
    case age::Status::damaged:
      return {PassOutcome::kDamaged, 0};
    case age::Status::wrong_passphrase:
      return {PassOutcome::kWrongSequence, 0};
    case age::Status::no_match:
      return {PassOutcome::kNotForSequence, 0};
    case age::Status::cost_too_high:
      return {PassOutcome::kCostRefused, 0};
  }
  // Reached only by a value outside the enumerators; without a default label, a compiler can warn
  // when a new status is not handled.
  return {PassOutcome::kDamaged, 0};
}

}  // namespace

PassResult run_age_pass(const PassRequest& request, int source_fd,
                        std::span<const uint8_t> read_already, bool armored,
                        Destination& destination, const AgeDestinationOpener& open_destination,
                        PassObserver& observer) {
  const bool sealing = request.direction == Direction::kSeal;
  const std::string_view text = request.passphrase.empty() ? request.sequence : request.passphrase;
  // A view into the request's own text, not a copy, so the request must outlive the engine's run.
  const std::span<const uint8_t> passphrase(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size());
  // The destination is opened when the engine is ready to write; what the opener found
  // wrong is the pass's result.
  PassResult opened;
  const age::OutputOpener open_output = [&]() -> int {
    // Kept outside the lambda because the engine sees only a descriptor or -1, which cannot carry
    // the reason for a refusal.
    opened = open_destination();
    if (opened.failed()) return -1;
    observer.on_processing();
    return destination.fd();
  };
  // The count shows plaintext bytes, and like the classic count no number before the first.
  const age::Progress progress = [&observer](uint64_t bytes) {
    if (bytes > 0) observer.on_progress(bytes);
  };
  const age::Source source{source_fd, read_already};
  const age::Result outcome =
      sealing ? age::seal_stream(source, open_output, passphrase, {}, progress)
              : age::open_stream(source, armored, open_output, passphrase, {}, progress);
  // Checked before the engine's status, which would turn a refused output into
  // kOpenDestinationFailed with error 0 and lose the opener's errno.
  if (opened.failed()) return opened;
  const PassResult result = result_of(outcome, sealing);
  if (result.failed()) return result;  // the caller gives the destination up
  // A stream processed to its end can still fail here, as when the finished file cannot be flushed
  // or renamed into place.
  if (!destination.finish()) return {PassOutcome::kWriteFailed, errno};
  return result;
}

}  // namespace quindora
