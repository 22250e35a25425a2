// One pass over a file: the source read block by block, every byte shifted by the keystream
// of the sequence, written to the destination. What happens on the way goes to an
// observer; how it ended comes back as a result. Nothing here touches the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/direction.h"

namespace quindora {

// Bytes read and written at a time.
constexpr size_t kPassBlock = 256 * 1024;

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
  virtual void on_processing() {}
  // After every block written: the bytes written in this pass so far.
  virtual void on_progress(uint64_t /*bytes*/) {}
};

enum class PassOutcome {
  kDone,
  kEmptySequence,  // nothing opened or created
  kOpenSourceFailed,
  kReadFailed,  // the source opened, but a read failed
  kSameFile,    // the destination is the source itself: refused before emptying it
  kTerminal,    // the destination is a terminal: refused before writing to it
  kOpenDestinationFailed,
  kWriteFailed,  // a write, or the closing of the destination, failed
  // Sealed files (cipher/sealed_pass.h):
  kSealFailed,        // the engine could not seal (no memory for the key derivation)
  kOpenSealedFailed,  // the same when opening
  kWrongSequence,     // the header's check failed: a wrong sequence, or a changed header
  kDamaged,           // a chunk failed its check, or the file was cut or lengthened
  kNotSealed,         // not a sealed file, or of a version this program does not know
  kCostRefused,       // the header asks for a key derivation dearer than is accepted
  kNotForSequence,    // an age file sealed to public keys, with no stanza for a passphrase
  kSequenceHasNul,    // an age passphrase cannot hold a NUL byte
  // Encrypting: the output would begin like a sealed or age file and could never be
  // unencrypted; refused before the destination is touched.
  kLooksSealed,
};

struct PassResult {
  PassOutcome outcome = PassOutcome::kDone;
  int error = 0;  // the system's error number of the failed step; 0 when there is none
  // A failed pass wrote a regular destination where it stands (see cipher/destination.h),
  // which keeps the incomplete data.
  bool left_incomplete = false;
  bool failed() const {
    return outcome != PassOutcome::kDone && outcome != PassOutcome::kEmptySequence;
  }
};

// Runs one pass: the classic engine, or the sealed one for Direction::kSeal and for a
// source to unencrypt that begins with the sealed format's magic. The observer hears of the
// source being opened first, even for an empty sequence, which ends the pass at once. A
// destination that the pass cannot finish is given up (cipher/destination.h): an existing
// file is as it was, unless it had to be written where it stands. When it returns, no file
// of the pass is open.
PassResult run_file_pass(const PassRequest& request, PassObserver& observer);

}  // namespace quindora
