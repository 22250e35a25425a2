// Sealed files: a file's bytes under a key made from the sequence, so that a wrong sequence
// and any change to the file are detected. doc/sealed-format.md describes the format.
//
// Both passes read a source to its end (what was read ahead of them first) and write to an
// output; neither closes or removes anything. Opening writes nothing before the first
// chunk's plaintext verified, so an output that opens its file on the first write is never
// touched by a wrong sequence or a damaged header; a later chunk can still fail: the caller
// writes to a temporary file and keeps it only when the result is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "cipher/pass_outcome.h"
#include "cipher/pass_source.h"
#include "cipher/sealed/cost.h"
#include "cipher/sink.h"
#include "cipher/worker_threads.h"

namespace quindora::sealed {

// Bytes enough to tell a sealed file by its start.
inline constexpr size_t kMagicSize = 8;

// True when `first_bytes` begin with the sealed format's magic. A cheap test of the start
// only: the header is checked when the file is opened.
bool looks_sealed(std::span<const uint8_t> first_bytes);

// How a pass ends, in the outcomes of every pass (cipher/pass_outcome.h):
// - kReadFailed: the source could not be read (error: errno; EFBIG when sealing more than
//   2^56 chunks, which the counter cannot hold); kWriteFailed: the output could not be
//   written (error: errno);
// - kSealFailed / kOpenSealedFailed: no memory for the key derivation or the buffers
//   (error: ENOMEM), or, sealing, the options' cost is outside the accepted range (EINVAL);
// - opening: kNotSealed (no magic, or a version this program does not know), kCostRefused
//   (the header asks for more, or less, than is accepted), kWrongSequence (the header MAC
//   does not match: a wrong sequence, or a changed header; nothing was written), kDamaged
//   (a chunk failed, or the file was cut or lengthened).
struct Result {
  PassOutcome outcome = PassOutcome::kDone;
  int error = 0;                               // errno for the failures that have one
  uint64_t bytes = 0;                          // plaintext bytes sealed, or opened and written
  std::chrono::nanoseconds key_derivation{0};  // time spent in Argon2id
  std::string detail;                          // what PassResult::detail says
};

// Called on the caller's thread after each chunk is written, with the plaintext bytes done
// so far.
using Progress = std::function<void(uint64_t plaintext_bytes)>;
// Fills the bytes with random ones.
using RandomSource = std::function<void(uint8_t* bytes, size_t size)>;

struct Options {
  // Sealing: the key derivation's cost, written into the header.
  Cost cost = kDefaultCost;
  // Opening: the most a header may ask for (and the most sealing accepts).
  Cost max_cost = kMaxCost;
  // The salt and file nonce; empty: the system's random numbers (randombytes_buf). Only
  // tests give one, for files that come out the same every time.
  RandomSource random;
  // Starts the workers; empty: start_worker_thread (system/threads.h), which leaves the
  // signals from outside to the program's thread. When a worker cannot be started the pass
  // goes on with fewer, down to none (all on the caller's thread).
  ThreadStarter start_thread;
  // Threads that read and transform chunks, the caller's included (it also writes); empty:
  // default_threads(). 1 does the whole pass on the caller's thread.
  std::optional<unsigned> threads;
  // Called before the key derivation, which takes a noticeable time.
  std::function<void()> before_key_derivation;
};

// Seals the whole source into `out`: the header, then the chunks. `sequence` is the key
// text as bytes (the console's character set), any length, empty included.
Result seal_stream(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                   const Options& options = {}, const Progress& progress = {});

// Opens a sealed source into `out`. The header is checked (magic, version, cost bounds,
// then its MAC) before anything is written; each chunk's plaintext is written once it
// verified.
Result open_stream(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                   const Options& options = {}, const Progress& progress = {});

// The same from one descriptor to another, as tests and benchmarks call them.
Result seal_stream(int in_fd, int out_fd, std::span<const uint8_t> sequence,
                   const Options& options = {}, const Progress& progress = {});
Result open_stream(int in_fd, int out_fd, std::span<const uint8_t> sequence,
                   const Options& options = {}, const Progress& progress = {});

}  // namespace quindora::sealed
