// age v1 files with a passphrase (one scrypt stanza): sealing and opening a whole source,
// the chunks turned on all the threads the pass may use, in batches.
//
// Both passes read a source to its end (what was read ahead of them first) and write to an
// output: sealing once the header was made, opening once the header and the first chunk
// verified, so an output that opens its file on the first write is never touched by a
// wrong sequence or a damaged header. A later chunk can still fail: the caller writes to
// a temporary file and keeps it only when the result is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cipher/age/header.h"
#include "cipher/age/keys/key_kind.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"
#include "cipher/stream_pass.h"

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
//   memory than the process may take: detail says how much);
// - with keys: kNotForKey (opening a passphrase file with identities), kNoIdentityMatches,
//   kSealFailed (a recipient no stanza can be made for, or recipients of different labels).
// The results are StreamResult (cipher/stream_pass.h), the key derivation in them scrypt's;
// the progress comes after each batch written.

// The random bytes are the file key, the salt and the payload nonce, drawn in that order.
struct Options : StreamOptions {
  unsigned work_factor = kDefaultWorkFactor;  // sealing: log2 of scrypt's N
  unsigned max_work_factor = kMaxWorkFactor;  // opening: the most accepted
  size_t chunks_per_batch = kChunksPerBatch;
  // Sealing to these keys, one stanza each in order, instead of to the passphrase.
  const Recipients* recipients = nullptr;
  // Opening with these identities instead of the passphrase.
  const Identities* identities = nullptr;
  // Sealing: the armored form.
  bool armored = false;
};

StreamResult seal_stream(PassSource& source, Sink& out, std::span<const uint8_t> passphrase,
                         const Options& options = {}, const StreamProgress& progress = {});

// Opens a binary or armored age file (the caller tells which).
StreamResult open_stream(PassSource& source, bool armored, Sink& out,
                         std::span<const uint8_t> passphrase, const Options& options = {},
                         const StreamProgress& progress = {});

}  // namespace quindora::age
