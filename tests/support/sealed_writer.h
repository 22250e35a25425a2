// The writer of the earlier sealed format, kept as a fixture: the program only opens such
// files (cipher/sealed/sealed_stream.h), and the tests and the benchmark need files of that
// format to open, made here as version 1.0 made them, on the one pass pipeline.
#pragma once

#include <sodium.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "cipher/library_refusal.h"
#include "cipher/out_of_memory.h"
#include "cipher/pass_pipeline.h"
#include "cipher/pass_source.h"
#include "cipher/sealed/format.h"
#include "cipher/sealed/sealed_stream.h"
#include "cipher/sink.h"
#include "cipher/stream_pass.h"
#include "system/secret.h"

namespace quindora::sealed {

namespace writer {

// The sealed chunk of `chunk` in place; -1 past the chunks the counter holds.
inline ptrdiff_t seal_chunk(const format::Header& header, const format::HeaderBytes& bytes,
                            const format::Keys& keys, const Chunk& chunk) {
  if (chunk.index >= format::kMaxChunks) return -1;
  const auto nonce = format::chunk_nonce(header, chunk.index, chunk.last);
  unsigned long long sealed_size = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(chunk.data, &sealed_size, chunk.data, chunk.size,
                                             bytes.data(), bytes.size(), nullptr, nonce.data(),
                                             keys.payload);
  return static_cast<ptrdiff_t>(sealed_size);
}

inline StreamResult seal_unguarded(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                                   const Options& options, const StreamProgress& progress) {
  if (sodium_init() < 0) throw LibraryRefusal("libsodium could not start");
  if (!within(options.cost, kMinCost, options.max_cost))
    return stream_failed(PassOutcome::kSealFailed, EINVAL);

  format::Header header;
  header.cost = options.cost;
  fill_random(options, header.salt.data(), header.salt.size());
  fill_random(options, header.file_nonce.data(), header.file_nonce.size());

  StreamResult result;
  Secret key_memory(sizeof(format::Keys));  // locked, wiped when the pass ends
  format::Keys& keys = *reinterpret_cast<format::Keys*>(key_memory.data());
  if (!derive_timed(options, result, [&] { return format::derive_keys(sequence, header, keys); }))
    return stream_failed(PassOutcome::kSealFailed, ENOMEM);
  format::HeaderBytes bytes = format::encode(header);
  header.mac = format::header_mac(keys, bytes);
  bytes = format::encode(header);

  // A source of more chunks than the counter holds is too large to seal.
  const PipelineResult pipeline = run_pipeline(
      source, out,
      stream_setup(options, format::kChunkSize, format::kSealedChunkSize, bytes,
                   {PassOutcome::kReadFailed, EFBIG}, PassOutcome::kSealFailed),
      [&](const Chunk& chunk) { return seal_chunk(header, bytes, keys, chunk); },
      progress_of_read(progress));
  return finish_stream(result, pipeline, pipeline.bytes_read);
}

}  // namespace writer

// Seals the whole source into `out`: the header, then the chunks. `sequence` is the key
// text as bytes (the console's character set), any length, empty included. kReadFailed with
// EFBIG for more than 2^56 chunks; kSealFailed with ENOMEM for no memory, with EINVAL for a
// cost outside the accepted range.
inline StreamResult seal_stream(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                                const Options& options = {}, const StreamProgress& progress = {}) {
  return unless_out_of_memory<StreamResult>(
      PassOutcome::kSealFailed, PassOutcome::kSealRefusedByLibrary,
      [&] { return writer::seal_unguarded(source, out, sequence, options, progress); });
}

// The same from one descriptor to another.
inline StreamResult seal_stream(int in_fd, int out_fd, std::span<const uint8_t> sequence,
                                const Options& options = {}, const StreamProgress& progress = {}) {
  PassSource source(in_fd);
  DescriptorSink out(out_fd);
  return seal_stream(source, out, sequence, options, progress);
}

}  // namespace quindora::sealed
