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
  format::Keys& keys() { return *reinterpret_cast<format::Keys*>(buffer_.data()); }

 private:
  Secret buffer_;
};

bool derive_keys(std::span<const uint8_t> sequence, const format::Header& header,
                 const Options& options, format::Keys& keys, StreamResult& result) {
  return derive_timed(options, result, [&] { return format::derive_keys(sequence, header, keys); });
}

StreamResult failed(PassOutcome outcome, int error = 0) {
  return stream_failed(outcome, error);
}

}  // namespace

bool looks_sealed(std::span<const uint8_t> first_bytes) {
  return first_bytes.size() >= kMagicSize &&
         std::equal(format::kMagic.begin(), format::kMagic.end(), first_bytes.begin());
}

static StreamResult open_unguarded(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                                   const Options& options, const StreamProgress& progress) {
  if (sodium_init() < 0) throw LibraryRefusal("libsodium could not start");

  HeaderBytes bytes{};
  const quindora::Result<size_t> got = source.read_full(bytes.data(), bytes.size());
  if (!got) return failed(PassOutcome::kReadFailed, got.error().error);
  const size_t size = *got;
  if (!looks_sealed({bytes.data(), size})) return failed(PassOutcome::kNotSealed);
  if (size == format::kVersionAt) return failed(PassOutcome::kDamaged);
  if (bytes[format::kVersionAt] != format::kVersion) return failed(PassOutcome::kNotSealed);
  if (size < bytes.size()) return failed(PassOutcome::kDamaged);
  const format::Header header = format::decode(bytes);
  if (!within(header.cost, kMinCost, options.max_cost)) return failed(PassOutcome::kCostRefused);

  StreamResult result;
  KeyStore store;
  const format::Keys& keys = store.keys();
  if (!derive_keys(sequence, header, options, store.keys(), result))
    return failed(PassOutcome::kOpenSealedFailed, ENOMEM);
  if (!format::header_mac_matches(keys, bytes)) {
    StreamResult wrong = failed(PassOutcome::kWrongSequence);
    wrong.key_derivation = result.key_derivation;
    return wrong;
  }

  const ChunkTransform open_chunk = [&](const Chunk& chunk) -> ptrdiff_t {
    // Every file has a chunk, and only an empty file an empty one.
    if (chunk.size < kTagSize || (chunk.last && chunk.size == kTagSize && chunk.index > 0))
      return -1;
    const auto nonce = format::chunk_nonce(header, chunk.index, chunk.last);
    unsigned long long opened_size = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(chunk.data, &opened_size, nullptr, chunk.data,
                                                   chunk.size, bytes.data(), bytes.size(),
                                                   nonce.data(), keys.payload) != 0)
      return -1;
    return static_cast<ptrdiff_t>(opened_size);
  };
  const PipelineResult pipeline =
      run_pipeline(source, out,
                   stream_setup(options, format::kSealedChunkSize, format::kSealedChunkSize, {},
                                {PassOutcome::kDamaged, 0}, PassOutcome::kOpenSealedFailed),
                   open_chunk, progress_of_written(progress));
  return finish_stream(result, pipeline, pipeline.bytes_written);
}

StreamResult open_stream(PassSource& source, Sink& out, std::span<const uint8_t> sequence,
                         const Options& options, const StreamProgress& progress) {
  return unless_out_of_memory<StreamResult>(
      PassOutcome::kOpenSealedFailed, PassOutcome::kOpenRefusedByLibrary,
      [&] { return open_unguarded(source, out, sequence, options, progress); });
}

StreamResult open_stream(int in_fd, int out_fd, std::span<const uint8_t> sequence,
                         const Options& options, const StreamProgress& progress) {
  PassSource source(in_fd);
  DescriptorSink out(out_fd);
  return open_stream(source, out, sequence, options, progress);
}

}  // namespace quindora::sealed
