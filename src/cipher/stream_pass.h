// What the two stream formats share, age (cipher/age/age_stream.h) and the earlier sealed
// format (cipher/sealed/sealed_stream.h): the result of a pass, its progress, the options
// every such pass takes, and the steps each one takes the same way on the one pipeline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cipher/pass_outcome.h"
#include "cipher/pass_pipeline.h"
#include "cipher/worker_threads.h"

namespace quindora {

// How the pass ended (kDone, or its failure), with its count and the key's time.
struct StreamResult : Failure {
  StreamResult() = default;
  // cppcheck-suppress noExplicitConstructor
  StreamResult(const Failure& failure) : Failure(failure) {}  // NOLINT: a failure is a result
  uint64_t bytes = 0;                          // plaintext bytes sealed, or opened and written
  std::chrono::nanoseconds key_derivation{0};  // time spent deriving the key from the text
  std::string detail;                          // what PassResult::detail says
};

// Called on the caller's thread after each chunk or batch is written, with the plaintext
// bytes done so far.
using StreamProgress = std::function<void(uint64_t plaintext_bytes)>;
// Fills the bytes with random ones.
using RandomSource = std::function<void(uint8_t* bytes, size_t size)>;

struct StreamOptions {
  // The random bytes a seal draws (keys, salt, nonces); empty: the system's random numbers
  // (randombytes_buf). Only tests give one, for files that come out the same every time.
  RandomSource random;
  // Starts the workers; empty: start_worker_thread (system/threads.h), which leaves the
  // signals from outside to the program's thread and wipes the stack a worker used. When a
  // worker cannot be started the pass goes on with fewer, down to none.
  ThreadStarter start_thread;
  // Threads that read and transform, the caller's included (it also writes); empty:
  // default_threads(). 1 does the whole pass on the caller's thread.
  std::optional<unsigned> threads;
  // Called before the key derivation, which takes a noticeable time.
  std::function<void()> before_key_derivation;
};

// A pass that ended before its pipeline ran.
StreamResult stream_failed(PassOutcome outcome, int error = 0);

void fill_random(const StreamOptions& options, uint8_t* bytes, size_t size);

// Runs `derive` (true when it derived the key), timed into `result`.
template <class Derive>
bool derive_timed(StreamResult& result, Derive derive) {
  const auto start = std::chrono::steady_clock::now();
  const bool derived = derive();
  result.key_derivation = std::chrono::steady_clock::now() - start;
  return derived;
}

// The same after the options' hook, on the thread that tells the user.
template <class Derive>
bool derive_timed(const StreamOptions& options, StreamResult& result, Derive derive) {
  if (options.before_key_derivation) options.before_key_derivation();
  return derive_timed(result, derive);
}

// The pipeline of a stream pass: whole chunks of `read_size`, buffers of `buffer_size`,
// the header written first; `refused` is what a chunk the transform refuses means, and
// `out_of_memory` the same for the pipeline's buffers.
PipelineSetup stream_setup(const StreamOptions& options, size_t read_size, size_t buffer_size,
                           std::span<const uint8_t> header, Failure refused,
                           PassOutcome out_of_memory);

// The progress a pass reports as the pipeline's count of bytes read (sealing) or written
// (opening): the plaintext in both.
PipelineProgress progress_of_read(const StreamProgress& progress);
PipelineProgress progress_of_written(const StreamProgress& progress);

// The pipeline's end as the pass's result, with `bytes` of plaintext.
StreamResult finish_stream(StreamResult result, const PipelineResult& pipeline, uint64_t bytes);

}  // namespace quindora
