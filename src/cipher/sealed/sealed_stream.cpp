/*
 * Runs both directions of the sealed format in two stages: a serial start that makes or checks the
 * header and derives the keys, then run_pipeline with a transform that works on each chunk in
 * place. The encoded header is the associated data of each chunk, and each nonce is made from the
 * header, the chunk's index and whether it is the last, which ties a chunk to its file and its
 * place. The public functions add the outcomes for running out of memory.
 */
#include "cipher/sealed/sealed_stream.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "cipher/library_refusal.h"
#include "cipher/out_of_memory.h"
#include "cipher/pass_pipeline.h"
#include "cipher/sealed/format.h"
#include "system/secret.h"

namespace quindora::sealed {

namespace {

using format::HeaderBytes;
using format::kTagSize;

// The keys in locked memory, wiped when the pass ends.
class KeyStore {
 public:
  KeyStore() : buffer_(sizeof(format::Keys)) {}
  // The reference points into buffer_, so it is good only while the store lives; both passes keep
  // the store until the pipeline has returned.
  format::Keys& keys() { return *reinterpret_cast<format::Keys*>(buffer_.data()); }

 private:
  Secret buffer_;
};

bool derive_timed(std::span<const uint8_t> sequence, const format::Header& header,
                  const Options& options, format::Keys& keys, Result& result) {
  // The hook runs before the clock starts, so its own time is not counted; the time is recorded
  // even when the derivation fails.
  if (options.before_key_derivation) options.before_key_derivation();
  const auto start = std::chrono::steady_clock::now();
  const bool derived = format::derive_keys(sequence, header, keys);
  result.key_derivation = std::chrono::steady_clock::now() - start;
  return derived;
}

// `refused` is what a chunk the transform refuses means; `out_of_memory` the same for the
// pipeline's buffers.
PipelineSetup setup_for(const Options& options, size_t read_size, std::span<const uint8_t> header,
                        const PassResult& refused, PassOutcome out_of_memory) {
  // The values are positional and must follow PipelineSetup's member order. Buffers have the
  // sealed size in both directions, since sealing in place makes a chunk longer by its tag. The
  // setup may point into options, which must outlive the pipeline.
  return {true,
          read_size,
          format::kSealedChunkSize,
          options.threads.value_or(default_threads()),
          true,
          options.start_thread ? &options.start_thread : nullptr,
          header,
          refused,
          out_of_memory};
}

// The pipeline's end as the pass's result.
Result finish(Result result, const PipelineResult& pipeline, uint64_t bytes) {
  result.bytes = bytes;
  result.outcome = pipeline.outcome;
  result.error = pipeline.error;
  return result;
}

void fill_random(const Options& options, uint8_t* bytes, size_t size) {
  if (options.random)
    options.random(bytes, size);
  else
    randombytes_buf(bytes, size);
}

Result failed(PassOutcome outcome, int error = 0) {
  Result result;
  result.outcome = outcome;
  result.error = error;
  return result;
}

}  // namespace

bool looks_sealed(std::span<const uint8_t> first_bytes) {
  return first_bytes.size() >= kMagicSize &&
         std::equal(format::kMagic.begin(), format::kMagic.end(), first_bytes.begin());
}

static Result seal_unguarded(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                             const Options& options, const Progress& progress) {
  // libsodium has nothing to fail on at its start but the system's resources.
  if (sodium_init() < 0) throw LibraryRefusal("libsodium could not start");
  if (!within(options.cost, kMinCost, options.max_cost))
    return failed(PassOutcome::kSealFailed, EINVAL);

  format::Header header;
  header.cost = options.cost;
  fill_random(options, header.salt.data(), header.salt.size());
  fill_random(options, header.file_nonce.data(), header.file_nonce.size());

  Result result;
  KeyStore store;
  const format::Keys& keys = store.keys();
  if (!derive_timed(sequence, header, options, store.keys(), result))
    return failed(PassOutcome::kSealFailed, ENOMEM);
  // The header holds its own MAC, so it is encoded twice: once to have bytes to compute the MAC
  // over, once to put the MAC in. The second encoding is what is written and bound to the chunks,
  // so it must be complete before the pipeline starts.
  HeaderBytes bytes = format::encode(header);
  header.mac = format::header_mac(keys, bytes);
  bytes = format::encode(header);

  const ChunkTransform seal_chunk = [&](const Chunk& chunk) -> ptrdiff_t {
    // Refused before a nonce is made: an index beyond the counter could repeat one, and a nonce
    // used twice under one key breaks this cipher.
    if (chunk.index >= format::kMaxChunks) return -1;
    const auto nonce = format::chunk_nonce(header, chunk.index, chunk.last);
    unsigned long long sealed_size = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(chunk.data, &sealed_size, chunk.data, chunk.size,
                                               bytes.data(), bytes.size(), nullptr, nonce.data(),
                                               keys.payload);
    return static_cast<ptrdiff_t>(sealed_size);
  };
  const PipelineResult pipeline =
      // A source of more chunks than the counter holds is too large to seal.
      run_pipeline(source, out,
                   setup_for(options, format::kChunkSize, bytes, {PassOutcome::kReadFailed, EFBIG},
                             PassOutcome::kSealFailed),
                   seal_chunk, [&progress](uint64_t read, uint64_t) {
                     if (progress) progress(read);
                   });
  return finish(result, pipeline, pipeline.bytes_read);
}

static Result open_unguarded(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                             const Options& options, const Progress& progress) {
  if (sodium_init() < 0) throw LibraryRefusal("libsodium could not start");

  HeaderBytes bytes{};
  const ptrdiff_t got = source.read_full(bytes.data(), bytes.size());
  if (got < 0) return failed(PassOutcome::kReadFailed, errno);
  const auto size = static_cast<size_t>(got);
  if (!looks_sealed({bytes.data(), size})) return failed(PassOutcome::kNotSealed);
  // The file ends just before its version byte; without this test the zero from the initialiser
  // would be compared as a version.
  if (size == format::kVersionAt) return failed(PassOutcome::kDamaged);
  // The version is tested before the length, so a short file of another version is kNotSealed, not
  // kDamaged.
  if (bytes[format::kVersionAt] != format::kVersion) return failed(PassOutcome::kNotSealed);
  if (size < bytes.size()) return failed(PassOutcome::kDamaged);
  const format::Header header = format::decode(bytes);
  // The header is still unverified here, as checking its MAC takes the derived keys, so the cost
  // is bounded before any memory or time is spent on it.
  if (!within(header.cost, kMinCost, options.max_cost)) return failed(PassOutcome::kCostRefused);

  Result result;
  KeyStore store;
  const format::Keys& keys = store.keys();
  if (!derive_timed(sequence, header, options, store.keys(), result))
    return failed(PassOutcome::kOpenSealedFailed, ENOMEM);
  if (!format::header_mac_matches(keys, bytes)) {
    // failed() starts from an empty result, so the time spent is carried over by hand.
    Result wrong = failed(PassOutcome::kWrongSequence);
    wrong.key_derivation = result.key_derivation;
    return wrong;
  }

  const ChunkTransform open_chunk = [&](const Chunk& chunk) -> ptrdiff_t {
    // Every file has a chunk, and only an empty file an empty one.
    if (chunk.size < kTagSize || (chunk.last && chunk.size == kTagSize && chunk.index > 0))
      return -1;
    const auto nonce = format::chunk_nonce(header, chunk.index, chunk.last);
    unsigned long long opened_size = 0;
    // Chunks that were swapped, dropped or appended meet another nonce than the one they were
    // sealed with and fail here.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(chunk.data, &opened_size, nullptr, chunk.data,
                                                   chunk.size, bytes.data(), bytes.size(),
                                                   nonce.data(), keys.payload) != 0)
      return -1;
    return static_cast<ptrdiff_t>(opened_size);
  };
  // read_full has already taken the header off the source, so the chunks start right behind it.
  // The empty span means no header goes to the output.
  const PipelineResult pipeline =
      run_pipeline(source, out,
                   setup_for(options, format::kSealedChunkSize, {}, {PassOutcome::kDamaged, 0},
                             PassOutcome::kOpenSealedFailed),
                   open_chunk, [&progress](uint64_t, uint64_t written) {
                     if (progress) progress(written);
                   });
  // Here the plaintext is what was written; sealing counts what it read, since its output also
  // holds tags.
  return finish(result, pipeline, pipeline.bytes_written);
}

Result seal_stream(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                   const Options& options, const Progress& progress) {
  return unless_out_of_memory<Result>(
      PassOutcome::kSealFailed, PassOutcome::kSealRefusedByLibrary,
      [&] { return seal_unguarded(source, out, sequence, options, progress); });
}

Result open_stream(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                   const Options& options, const Progress& progress) {
  return unless_out_of_memory<Result>(
      PassOutcome::kOpenSealedFailed, PassOutcome::kOpenRefusedByLibrary,
      [&] { return open_unguarded(source, out, sequence, options, progress); });
}

Result seal_stream(int in_fd, int out_fd, std::span<const uint8_t> sequence, const Options& options,
                   const Progress& progress) {
  PassSource source(in_fd);
  DescriptorSink out(out_fd);
  return seal_stream(source, out, sequence, options, progress);
}

Result open_stream(int in_fd, int out_fd, std::span<const uint8_t> sequence, const Options& options,
                   const Progress& progress) {
  PassSource source(in_fd);
  DescriptorSink out(out_fd);
  return open_stream(source, out, sequence, options, progress);
}

}  // namespace quindora::sealed
