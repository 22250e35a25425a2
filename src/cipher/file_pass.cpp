#include "cipher/file_pass.h"

#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "cipher/age_pass.h"
#include "cipher/destination.h"
#include "cipher/files.h"
#include "cipher/format_start.h"
#include "cipher/keystream.h"
#include "cipher/read_ahead.h"
#include "cipher/sealed/sealed_stream.h"
#include "cipher/sealed_pass.h"
#include "system/write_all.h"

namespace quindora {

namespace {

PassResult failure(PassOutcome outcome, int error) {
  return PassResult{outcome, error};
}

// The permission bits of the source, for a destination that is new: a plain text made from
// a file only its owner may read is no more open than that file.
mode_t mode_of_source(int source_fd) {
  struct stat st {};
  return fstat(source_fd, &st) == 0 ? st.st_mode & 0777 : 0666;
}

// Opens the destination once the engine is ready to write to it. A destination written
// where it stands is emptied, so one that is the source itself is refused before that; a
// terminal is refused before anything reaches it, since data would leave it unusable.
PassResult open_destination(const PassRequest& request, int source_fd, Destination& destination,
                            PassObserver& observer) {
  observer.on_opening_destination();
  if (names_open_file(request.destination, source_fd)) return failure(PassOutcome::kSameFile, 0);
  if (!destination.open(request.destination, mode_of_source(source_fd)))
    return failure(PassOutcome::kOpenDestinationFailed, errno);
  if (isatty(destination.fd())) {
    destination.discard();
    return failure(PassOutcome::kTerminal, 0);
  }
  return PassResult{};
}

// The start of a source to seal or unencrypt, read to tell a sealed file by its magic and
// handed on to whichever engine takes the source: fewer bytes only at the source's end. -1
// with errno set after a read error, before the destination is touched.
ssize_t read_start(int fd, uint8_t* start, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, start + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// The classic engine: the source's blocks, shifted by `transform`, written to the
// destination in order, with nothing added. `start` (the bytes read already to look for
// the sealed magic, shifted already) comes first. The first block is read before the destination is
// touched, so a source that cannot be read at all (a directory, a device error) leaves an
// existing destination as it was.
PassResult shift_blocks(const PassRequest& request, int source_fd, std::span<uint8_t> start,
                        BlockTransform& transform, Destination& destination,
                        PassObserver& observer) {
  ReadAhead reader(source_fd, transform, kPassBlock);
  // Bytes read already prove the source readable: they go out before the next block is
  // waited for, which a pipe may send much later.
  ReadBlock block{};
  if (start.empty()) {
    block = reader.next();
    if (block.size < 0) return failure(PassOutcome::kReadFailed, block.error);
  }

  if (const PassResult opened = open_destination(request, source_fd, destination, observer);
      opened.failed())
    return opened;

  observer.on_processing();
  uint64_t written = 0;
  if (!start.empty()) {
    if (!write_all(destination.fd(), start.data(), start.size()))
      return failure(PassOutcome::kWriteFailed, errno);
    written = start.size();
    observer.on_progress(written);
    block = reader.next();
    if (block.size < 0) return failure(PassOutcome::kReadFailed, block.error);
  }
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

// Encrypting: the classic engine, unless the output would begin like a file of another
// format, which `u` would then take for one and never unencrypt. Before the destination is
// touched, the source is read (and shifted) until its start rules that out, or up to the
// bytes `u` looks at, or to its end; from a file that is one whole block, from a pipe often
// its first few bytes, so that a pass from a pipe still writes what comes as it comes.
PassResult encrypt(const PassRequest& request, int source_fd, BlockTransform& transform,
                   Destination& destination, PassObserver& observer) {
  static_assert(kFileStartSize <= kPassBlock);
  std::vector<uint8_t> block(kPassBlock);
  size_t have = 0;
  bool ended = false;
  while (!ended && have < kFileStartSize &&
         !(have > 0 && only_other_can_follow({block.data(), have}))) {
    const ssize_t n = ::read(source_fd, block.data() + have, block.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(PassOutcome::kReadFailed, errno);
    ended = n == 0;
    transform.apply(block.data() + have, static_cast<size_t>(n));
    have += static_cast<size_t>(n);
  }
  const std::span<uint8_t> first(block.data(), have);
  const PassResult result =
      file_start(first.first(std::min(have, kFileStartSize))) == FileStart::kOther
          ? shift_blocks(request, source_fd, first, transform, destination, observer)
          : failure(PassOutcome::kLooksSealed, 0);
  explicit_bzero(block.data(), block.size());
  return result;
}

// The engine that the direction and the source's start choose, writing to `destination`:
// sealing writes an age file; unencrypting opens an age file or one of the earlier sealed
// format, refuses a start that only comes near one of them, and takes any other file the
// classic way.
PassResult run_engine(const PassRequest& request, int source_fd, BlockTransform& transform,
                      Destination& destination, PassObserver& observer) {
  if (request.direction == Direction::kCopy)
    return shift_blocks(request, source_fd, {}, transform, destination, observer);
  if (request.direction == Direction::kEncrypt)
    return encrypt(request, source_fd, transform, destination, observer);

  uint8_t start[kFileStartSize];
  const ssize_t got = read_start(source_fd, start, sizeof start);
  if (got < 0) return failure(PassOutcome::kReadFailed, errno);
  const std::span<uint8_t> first(start, static_cast<size_t>(got));
  const DestinationOpener opener = [&] {
    return open_destination(request, source_fd, destination, observer);
  };
  const FileStart kind =
      request.direction == Direction::kSeal ? FileStart::kAge : file_start(first);
  switch (kind) {
    case FileStart::kAge:
    case FileStart::kAgeArmored:
      return run_age_pass(request, source_fd, first, kind == FileStart::kAgeArmored, destination,
                          opener, observer);
    case FileStart::kEarlierSealed:
      return run_sealed_pass(request, source_fd, first, destination, opener, observer);
    case FileStart::kNearMiss:
      return failure(PassOutcome::kNotSealed, 0);
    case FileStart::kOther:
      break;
  }
  transform.apply(first.data(), first.size());  // before the reader goes on with the rest
  return shift_blocks(request, source_fd, first, transform, destination, observer);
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
  Destination destination;
  PassResult result = run_engine(request, source.fd(), transform, destination, observer);
  destination.discard();  // a destination the engine did not finish
  result.left_incomplete = destination.left_incomplete();
  return result;
}

}  // namespace quindora
