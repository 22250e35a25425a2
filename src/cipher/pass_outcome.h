// How a pass ended: the one outcome that every engine, the pass and the screen share.
#pragma once

#include <string>

namespace quindora {

enum class PassOutcome {
  kDone,
  kEmptySequence,  // nothing opened or created
  kOpenSourceFailed,
  kReadFailed,  // the source opened, but a read failed
  kSameFile,    // the destination is the source itself: refused before emptying it
  kTerminal,    // the destination is a terminal: refused before writing to it
  kOpenDestinationFailed,
  kWriteFailed,  // a write, or the closing of the destination, failed
  kNotDurable,   // the destination is in place, but its folder could not be flushed
  // Sealed files (cipher/sealed_engine.h):
  kSealFailed,        // the engine could not seal (no memory; a cost out of bounds)
  kOpenSealedFailed,  // the same when opening
  kWrongSequence,     // the header's check failed: a wrong sequence, or a changed header
  kDamaged,           // a chunk failed its check, or the file was cut or lengthened
  kNotSealed,         // not a sealed file, or of a version this program does not know
  kCostRefused,       // the header asks for a key derivation dearer than is accepted
  kNotForSequence,    // an age file sealed to public keys, with no stanza for a passphrase
  kSequenceHasNul,    // an age passphrase cannot hold a NUL byte
  // A cryptography library refused a call for a reason of its own (detail: its words).
  kSealRefusedByLibrary,
  kOpenRefusedByLibrary,
  // Encrypting: the output would begin like a sealed or age file and could never be
  // unencrypted; refused before the destination is touched.
  kLooksSealed,
};

struct PassResult {
  PassOutcome outcome = PassOutcome::kDone;
  int error = 0;  // the system's error number of the failed step; 0 when there is none
  // A failed pass wrote a regular destination where it stands (see system/destination.h),
  // which keeps the incomplete data.
  bool left_incomplete = false;
  // Words that finish the reason: the library's own, the memory a key needs. Empty: none.
  std::string detail = {};
  bool failed() const {
    return outcome != PassOutcome::kDone && outcome != PassOutcome::kEmptySequence;
  }
};

}  // namespace quindora
