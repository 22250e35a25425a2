// The destination file (system/destination.h) as the engines' sink: opened only when the engine
// writes its first byte, or finishes with nothing written, so that a source the engine refuses (a
// wrong sequence, a damaged header, a read error at the start) never touches an existing
// destination, whatever its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cipher/file_pass.h"
#include "cipher/sink.h"
#include "system/destination.h"
#include "system/files.h"

namespace quindora {

class DestinationSink : public Sink {
 public:
  // `name` is opened by the rules of system/destination.h; a new file gets the source's
  // permission bits. The observer hears of the opening and of the processing that follows.
  DestinationSink(const std::string& name, const SourceFile& source, PassObserver& observer)
      : name_(name), source_(source), observer_(observer) {}
  ~DestinationSink() override { destination_.discard(); }
  DestinationSink(const DestinationSink&) = delete;
  DestinationSink& operator=(const DestinationSink&) = delete;

  // Opens the destination first, then writes. Once the opening or a write failed, every
  // later call returns that failure again: the destination is not written past it.
  Result<void> write(const uint8_t* data, size_t size) override;
  // Opens the destination first; only a regular file the pass writes from its start takes
  // its start last. A failure to open or to move is the next write's failure.
  bool reserve_start(size_t size) override;
  Result<void> write_start(const uint8_t* data, size_t size) override;

  // The output is complete: opens the destination if nothing was written, flushes it and
  // puts it in place; or the failure the writes already returned.
  Result<void> finish();

  // Gives the destination up (an engine that failed), and says whether it was left
  // incomplete where it stands.
  bool discard();

 private:
  Result<void> open();
  Failure fail(Failure failure);

  const std::string& name_;
  const SourceFile& source_;
  PassObserver& observer_;
  Destination destination_;
  bool opened_ = false;
  size_t reserved_ = 0;            // bytes left at the start for write_start()
  std::optional<Failure> broken_;  // the first failure: nothing is written after it
};

}  // namespace quindora
