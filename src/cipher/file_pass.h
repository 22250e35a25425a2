// One pass over a file: the source opened, the engine that takes it chosen (the classic
// shift, age or the earlier sealed format: cipher/engine.h), and what the engine makes
// written to the destination. What happens on the way goes to an observer; how it ended
// comes back as a result. Nothing here touches the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/direction.h"
#include "cipher/pass_outcome.h"

namespace quindora {

struct PassRequest {
  std::string source;       // file names as the system opens them
  std::string destination;  // created, or replaced once the pass is complete
  Direction direction = Direction::kCopy;
  std::string_view sequence;  // CP437 bytes, at most 400 of them count; kept by the caller
  // The same text as an age file's passphrase: the bytes the user gave (UTF-8 from a UTF-8
  // terminal), kept by the caller. Empty: the sequence's own bytes.
  std::string_view passphrase = {};
};

// Hears of each step as it starts, and of the bytes written so far.
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  virtual void on_opening_source() {}
  virtual void on_opening_destination() {}
  // A sealed pass is about to derive its key, which takes a noticeable time.
  virtual void on_key_derivation() {}
  virtual void on_processing() {}
  // After every block written: the bytes written in this pass so far.
  virtual void on_progress(uint64_t /*bytes*/) {}
};

// Runs one pass: the classic engine, or the one that takes the direction or the source's
// start (cipher/engine.h). The observer hears of the source being opened first, even for
// an empty sequence, which ends the pass at once. The destination is opened only when the
// engine writes its first byte; one that the pass cannot finish is given up
// (system/destination.h): an existing file is as it was, unless it had to be written
// where it stands. When it returns, no file of the pass is open.
PassResult run_file_pass(const PassRequest& request, PassObserver& observer);

}  // namespace quindora
