// age v1 files with a passphrase (one scrypt stanza): sealing and opening a whole source,
// the chunks turned on all the threads the pass may use, in batches.
//
// Both passes read a source to its end (what was read ahead of them first) and write to an
// output: sealing once the header was made, opening once the header and the first chunk
// verified, so an output that opens its file on the first write is never touched by a
// wrong sequence or a damaged header. A later chunk can still fail: the caller writes to
// a temporary file and keeps it only when the result is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cipher/age/header.h"
#include "cipher/pass_outcome.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"
#include "cipher/worker_threads.h"

namespace quindora::age {

inline constexpr size_t kChunkSize = 64 * 1024;
inline constexpr size_t kSealedChunkSize = kChunkSize + kTagSize;
inline constexpr size_t kPayloadNonceSize = 16;
// Chunks read and turned as one task: 1 MiB, so that the hand-offs stay small beside the work.
inline constexpr size_t kChunksPerBatch = 16;

// How a pass ends, in the outcomes of every pass (cipher/pass_outcome.h):
// - kReadFailed / kWriteFailed: the source could not be read, the output not written
//   (error: errno);
// - kSealFailed / kOpenSealedFailed: no memory for scrypt or the buffers (error: ENOMEM);
// - kSealRefusedByLibrary / kOpenRefusedByLibrary: libcrypto or libsodium refused a call
//   (detail: the library's words);
// - kSequenceHasNul: the passphrase holds a NUL byte, which age passphrases cannot;
// - opening: kNotSealed ("age-encryption.org/" of another version than v1), kDamaged (a
//   header rule broken, the header MAC, a chunk, a cut, bytes after the end, a broken
//   armor), kWrongSequence (the scrypt stanza does not open with this passphrase),
//   kNotForSequence (no stanza a passphrase can open: a file for public keys),
//   kCostRefused (a work factor above the accepted one, or one whose scrypt needs more
//   memory than the process may take: detail says how much).
struct Result {
  PassOutcome outcome = PassOutcome::kDone;
  int error = 0;
  uint64_t bytes = 0;                          // plaintext bytes sealed, or opened and written
  std::chrono::nanoseconds key_derivation{0};  // time spent in scrypt
  std::string detail;                          // what PassResult::detail says
};

// After each batch written: the plaintext bytes done so far.
using Progress = std::function<void(uint64_t plaintext_bytes)>;
// Fills the bytes with random ones.
using RandomSource = std::function<void(uint8_t* bytes, size_t size)>;

struct Options {
  unsigned work_factor = kDefaultWorkFactor;  // sealing: log2 of scrypt's N
  unsigned max_work_factor = kMaxWorkFactor;  // opening: the most accepted
  // The file key, the salt and the payload nonce, drawn in that order; empty: the system's
  // random numbers. Only tests give one, for files that come out the same every time.
  RandomSource random;
  ThreadStarter start_thread;       // empty: start_worker_thread
  std::optional<unsigned> threads;  // the caller's included; empty: default_threads()
  size_t chunks_per_batch = kChunksPerBatch;
  // Called before scrypt runs, which takes a noticeable time.
  std::function<void()> before_key_derivation;
};

Result seal_stream(PassSource& source, Sink& out, std::span<const uint8_t> passphrase,
                   const Options& options = {}, const Progress& progress = {});

// Opens a binary or armored age file (the caller tells which).
Result open_stream(PassSource& source, bool armored, Sink& out, std::span<const uint8_t> passphrase,
                   const Options& options = {}, const Progress& progress = {});

}  // namespace quindora::age
