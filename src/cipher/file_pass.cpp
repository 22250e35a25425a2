#include "cipher/file_pass.h"

#include <string.h>  // explicit_bzero

#include <cerrno>

#include "cipher/destination.h"
#include "cipher/files.h"
#include "cipher/keystream.h"
#include "cipher/read_ahead.h"
#include "system/write_all.h"

namespace quindora {

namespace {

PassResult failure(PassOutcome outcome, int error) {
  return PassResult{outcome, error};
}

// Opens the destination once the engine is ready to write to it. Opening empties the
// file, so a destination that is the source itself is refused before that.
PassResult open_destination(const PassRequest& request, int source_fd, Destination& destination,
                            PassObserver& observer) {
  observer.on_opening_destination();
  if (names_open_file(request.destination, source_fd)) return failure(PassOutcome::kSameFile, 0);
  if (!destination.open(request.destination))
    return failure(PassOutcome::kOpenDestinationFailed, errno);
  return PassResult{};
}

// The classic engine: the source's blocks, shifted by `transform`, written to the
// destination in order, with nothing added. The first block is read before the destination
// is touched, so a source that cannot be read at all (a directory, a device error) leaves
// an existing destination as it was.
PassResult shift_blocks(const PassRequest& request, int source_fd, BlockTransform& transform,
                        PassObserver& observer) {
  ReadAhead reader(source_fd, transform, kPassBlock);
  ReadBlock block = reader.next();
  if (block.size < 0) return failure(PassOutcome::kReadFailed, block.error);

  Destination destination;
  if (const PassResult opened = open_destination(request, source_fd, destination, observer);
      opened.failed())
    return opened;

  observer.on_processing();
  uint64_t written = 0;
  while (block.size > 0) {
    if (!write_all(destination.fd(), block.data, static_cast<size_t>(block.size)))
      return failure(PassOutcome::kWriteFailed, errno);
    written += static_cast<uint64_t>(block.size);
    observer.on_progress(written);
    block = reader.next();
    if (block.size < 0) return failure(PassOutcome::kReadFailed, block.error);
  }
  if (!destination.finish()) return failure(PassOutcome::kWriteFailed, errno);
  return PassResult{};
}

}  // namespace

PassResult run_file_pass(const PassRequest& request, PassObserver& observer) {
  Keystream key = derive_keystream(request.sequence);
  BlockTransform transform(key, request.direction);
  const int length = key.length;
  explicit_bzero(&key, sizeof key);
  observer.on_opening_source();
  if (length == 0) return PassResult{PassOutcome::kEmptySequence, 0};

  const SourceFile source(request.source);
  if (!source.is_open()) return failure(PassOutcome::kOpenSourceFailed, errno);
  return shift_blocks(request, source.fd(), transform, observer);
}

}  // namespace quindora
