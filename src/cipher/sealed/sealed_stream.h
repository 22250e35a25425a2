// Files of the earlier sealed format, which version 1.0 wrote: a file's bytes under a key
// made from the sequence, so that a wrong sequence and any change to the file are detected.
// doc/sealed-format.md describes the format. The program opens them; it seals age files now
// (the tests' fixture writer, tests/support/sealed_writer.h, makes files of this format).
//
// Opening reads a source to its end (what was read ahead of it first) and writes to an
// output; it closes or removes nothing, and writes nothing before the first chunk's
// plaintext verified, so an output that opens its file on the first write is never
// touched by a wrong sequence or a damaged header; a later chunk can still fail: the caller
// writes to a temporary file and keeps it only when the result is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/pass_source.h"
#include "cipher/sealed/cost.h"
#include "cipher/sink.h"
#include "cipher/stream_pass.h"

namespace quindora::sealed {

// Bytes enough to tell a sealed file by its start.
inline constexpr size_t kMagicSize = 8;

// True when `first_bytes` begin with the sealed format's magic. A cheap test of the start
// only: the header is checked when the file is opened.
bool looks_sealed(std::span<const uint8_t> first_bytes);

// How a pass ends, in the outcomes of every pass (cipher/pass_outcome.h):
// - kReadFailed: the source could not be read (error: errno); kWriteFailed: the output
//   could not be written (error: errno);
// - kOpenSealedFailed: no memory for the key derivation or the buffers (error: ENOMEM);
// - kNotSealed (no magic, or a version this program does not know), kCostRefused
//   (the header asks for more, or less, than is accepted), kWrongSequence (the header MAC
//   does not match: a wrong sequence, or a changed header; nothing was written), kDamaged
//   (a chunk failed, or the file was cut or lengthened).
// The results are StreamResult (cipher/stream_pass.h), the key derivation in them Argon2id's;
// the progress comes after each chunk written.

// The random bytes (of the fixture writer) are the salt and the file nonce.
struct Options : StreamOptions {
  // Sealing (the fixture writer): the key derivation's cost, written into the header.
  Cost cost = kDefaultCost;
  // Opening: the most a header may ask for (and the most sealing accepts).
  Cost max_cost = kMaxCost;
};

// Opens a sealed source into `out`. The header is checked (magic, version, cost bounds,
// then its MAC) before anything is written; each chunk's plaintext is written once it
// verified.
StreamResult open_stream(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                         const Options& options = {}, const StreamProgress& progress = {});

// The same from one descriptor to another, as tests and benchmarks call it.
StreamResult open_stream(int in_fd, int out_fd, std::span<const uint8_t> sequence,
                         const Options& options = {}, const StreamProgress& progress = {});

}  // namespace quindora::sealed
