// The one error value of every layer, from the system's seam up to the screen: what failed
// (the outcome), and the number the operating system or a library gave for why (errno on POSIX; on
// Windows the errno that the Windows error stands for), taken once, where the call failed. A
// Result<T> holds a value or the Failure that kept it from being made, in the manner of
// C++23's std::expected.
#pragma once

#include <utility>

namespace quindora {

// How a pass ended, and so what any step of it can fail with: the one list the system, the
// cipher and the screens share. Only the first stands for success.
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
  // Sealed files (cipher/sealed_engine.h, cipher/age_engine.h):
  kSealFailed,         // the engine could not seal (no memory; a cost out of bounds)
  kOpenSealedFailed,   // the same when opening
  kWrongSequence,      // the header's check failed: a wrong sequence, or a changed header
  kDamaged,            // a chunk failed its check, or the file was cut or lengthened
  kNotSealed,          // not a sealed file, or of a version this program does not know
  kCostRefused,        // the header asks for a key derivation dearer than is accepted
  kNotForSequence,     // an age file sealed to public keys, with no stanza for a passphrase
  kSequenceHasNul,     // an age passphrase cannot hold a NUL byte, nor a sequence read from input
  kNotForKey,          // opening with identities an age file sealed to a passphrase
  kNoIdentityMatches,  // no identity given opens any stanza of the age file
  kNoPostQuantum,      // an age file for post-quantum keys, which this build lacks
  // A cryptography library refused a call for a reason of its own (detail: its words).
  kSealRefusedByLibrary,
  kOpenRefusedByLibrary,
  // Encrypting: the output would begin like a sealed or age file and could never be
  // unencrypted; refused before the destination is touched.
  kLooksSealed,
  // The sequence typed twice, so that a slip cannot lock a new file away, differed.
  kSequencesDiffer,
};

// What failed, and why. The results of the steps above (PassResult, PipelineResult,
// StreamResult) are a Failure with their counts beside it, kDone where nothing failed.
struct Failure {
  PassOutcome outcome = PassOutcome::kDone;
  int error = 0;  // the system's or the library's error number; 0 where there is none
  friend bool operator==(const Failure&, const Failure&) = default;
};

// A value, or the failure in its place. T is default-constructible (a count, a descriptor).
template <class T>
class Result {
 public:
  // cppcheck-suppress noExplicitConstructor
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as in std::expected
  // cppcheck-suppress noExplicitConstructor
  Result(Failure failure) : failure_(failure), failed_(true) {}  // NOLINT: so does a failure

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  // Only with has_value().
  const T& value() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  // Only without.
  const Failure& error() const { return failure_; }

 private:
  T value_{};
  Failure failure_{};
  bool failed_ = false;
};

template <>
class Result<void> {
 public:
  Result() = default;
  // cppcheck-suppress noExplicitConstructor
  Result(Failure failure) : failure_(failure), failed_(true) {}  // NOLINT: as std::expected

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  const Failure& error() const { return failure_; }

 private:
  Failure failure_{};
  bool failed_ = false;
};

}  // namespace quindora
