// age v1 files with a passphrase (one scrypt stanza): sealing and opening a whole source,
// the chunks turned on all the threads the pass may use, in batches.
//
// Both passes read a source to its end and write to a descriptor that `open_output` gives
// once the first byte may be written: after the header was made (sealing) or verified
// (opening), so a file refused for its header leaves the destination untouched. Opening
// writes a chunk's plaintext only after that chunk verified, but a later chunk can still
// fail: the caller writes to a temporary file and keeps it only when the result is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "cipher/age/header.h"
#include "cipher/sealed/worker_threads.h"

namespace quindora::age {

inline constexpr size_t kChunkSize = 64 * 1024;
inline constexpr size_t kSealedChunkSize = kChunkSize + kTagSize;
inline constexpr size_t kPayloadNonceSize = 16;
// Chunks read and turned as one task: 1 MiB, so that the hand-offs stay small beside the work.
inline constexpr size_t kChunksPerBatch = 16;

enum class Status {
  done,
  read_error,        // the source could not be read (error: errno)
  write_error,       // the destination could not be written (error: errno)
  out_of_memory,     // no memory for scrypt or the buffers (error: ENOMEM)
  output_refused,    // open_output gave no descriptor: the caller knows why
  passphrase_nul,    // the passphrase holds a NUL byte, which age passphrases cannot
  unknown_version,   // opening: "age-encryption.org/" of a version other than v1
  damaged,           // opening: a header rule broken, the header MAC, a chunk, a cut
  wrong_passphrase,  // opening: the scrypt stanza does not open with this passphrase
  no_match,          // opening: no stanza a passphrase can open (a file for public keys)
  cost_too_high,     // opening: a work factor above the accepted one
};

struct Result {
  Status status = Status::done;
  int error = 0;
  uint64_t bytes = 0;                          // plaintext bytes sealed, or opened and written
  std::chrono::nanoseconds key_derivation{0};  // time spent in scrypt
};

struct Source {
  int fd = -1;
  std::span<const uint8_t> read_already;  // the source's first bytes, read already
};

// The descriptor to write to, or -1 when it cannot be had.
using OutputOpener = std::function<int()>;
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
  sealed::ThreadStarter start_thread;  // empty: start_worker_thread
  std::optional<unsigned> threads;     // the caller's included; empty: default_threads()
  size_t chunks_per_batch = kChunksPerBatch;
};

// True when `first_bytes` begin with the armor's first line, after whitespace.
bool looks_armored(std::span<const uint8_t> first_bytes);

Result seal_stream(Source source, const OutputOpener& open_output,
                   std::span<const uint8_t> passphrase, const Options& options = {},
                   const Progress& progress = {});

// Opens a binary or armored age file (the caller tells which).
Result open_stream(Source source, bool armored, const OutputOpener& open_output,
                   std::span<const uint8_t> passphrase, const Options& options = {},
                   const Progress& progress = {});

}  // namespace quindora::age
