#include "cipher/sealed/sealed_stream.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "cipher/sealed/byte_source.h"
#include "cipher/sealed/chunk_pipeline.h"
#include "cipher/sealed/format.h"
#include "cipher/sealed/secure_buffer.h"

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
  SecureBuffer buffer_;
};

bool derive_timed(std::span<const uint8_t> sequence, const format::Header& header,
                  format::Keys& keys, Result& result) {
  const auto start = std::chrono::steady_clock::now();
  const bool derived = format::derive_keys(sequence, header, keys);
  result.key_derivation = std::chrono::steady_clock::now() - start;
  return derived;
}

PipelineSetup setup_for(const Options& options, size_t read_size, std::span<const uint8_t> header) {
  return {read_size,
          format::kSealedChunkSize,
          options.threads.value_or(default_threads()),
          options.start_thread ? &options.start_thread : nullptr,
          header,
          {}};
}

// The pipeline's end as the pass's result; `refused` is what a refused chunk means.
Result finish(Result result, const PipelineResult& pipeline, uint64_t bytes, Result refused) {
  result.bytes = bytes;
  switch (pipeline.end) {
    case PipelineEnd::done:
      result.status = Status::done;
      break;
    case PipelineEnd::read_error:
      result.status = Status::read_error;
      result.error = pipeline.error;
      break;
    case PipelineEnd::write_error:
      result.status = Status::write_error;
      result.error = pipeline.error;
      break;
    case PipelineEnd::output_refused:  // this engine gives the pipeline its descriptor
      result.status = Status::write_error;
      result.error = EBADF;
      break;
    case PipelineEnd::out_of_memory:
      result.status = Status::out_of_memory;
      result.error = ENOMEM;
      break;
    case PipelineEnd::refused:
      result.status = refused.status;
      result.error = refused.error;
      break;
  }
  return result;
}

void fill_random(const Options& options, uint8_t* bytes, size_t size) {
  if (options.random)
    options.random(bytes, size);
  else
    randombytes_buf(bytes, size);
}

Result failed(Status status, int error = 0) {
  Result result;
  result.status = status;
  result.error = error;
  return result;
}

}  // namespace

bool looks_sealed(std::span<const uint8_t> first_bytes) {
  return first_bytes.size() >= kMagicSize &&
         std::equal(format::kMagic.begin(), format::kMagic.end(), first_bytes.begin());
}

static Result seal_unguarded(Source source, int out_fd, std::span<const uint8_t> sequence,
                             const Options& options, const Progress& progress) {
  // libsodium has nothing to fail on at its start but the system's resources.
  if (sodium_init() < 0) return failed(Status::out_of_memory, ENOMEM);
  if (!within(options.cost, kMinCost, options.max_cost)) return failed(Status::cost_out_of_bounds);

  format::Header header;
  header.cost = options.cost;
  fill_random(options, header.salt.data(), header.salt.size());
  fill_random(options, header.file_nonce.data(), header.file_nonce.size());

  Result result;
  KeyStore store;
  const format::Keys& keys = store.keys();
  if (!derive_timed(sequence, header, store.keys(), result))
    return failed(Status::out_of_memory, ENOMEM);
  HeaderBytes bytes = format::encode(header);
  header.mac = format::header_mac(keys, bytes);
  bytes = format::encode(header);

  const ChunkTransform seal_chunk = [&](const Chunk& chunk) -> ptrdiff_t {
    if (chunk.index >= format::kMaxChunks) return -1;
    const auto nonce = format::chunk_nonce(header, chunk.index, chunk.last);
    unsigned long long sealed_size = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(chunk.data, &sealed_size, chunk.data, chunk.size,
                                               bytes.data(), bytes.size(), nullptr, nonce.data(),
                                               keys.payload);
    return static_cast<ptrdiff_t>(sealed_size);
  };
  ByteSource reader(source.fd, source.read_already);
  const PipelineResult pipeline =
      run_pipeline(reader, out_fd, setup_for(options, format::kChunkSize, bytes), seal_chunk,
                   [&progress](uint64_t read, uint64_t) {
                     if (progress) progress(read);
                   });
  // A source of more chunks than the counter holds is too large to seal.
  return finish(result, pipeline, pipeline.bytes_read, failed(Status::read_error, EFBIG));
}

static Result open_unguarded(Source source, int out_fd, std::span<const uint8_t> sequence,
                             const Options& options, const Progress& progress) {
  if (sodium_init() < 0) return failed(Status::out_of_memory, ENOMEM);

  ByteSource reader(source.fd, source.read_already);
  HeaderBytes bytes{};
  const ssize_t got = reader.read_full(bytes.data(), bytes.size());
  if (got < 0) return failed(Status::read_error, errno);
  const auto size = static_cast<size_t>(got);
  if (!looks_sealed({bytes.data(), size})) return failed(Status::not_sealed);
  if (size == format::kVersionAt) return failed(Status::damaged);
  if (bytes[format::kVersionAt] != format::kVersion) return failed(Status::unsupported_version);
  if (size < bytes.size()) return failed(Status::damaged);
  const format::Header header = format::decode(bytes);
  if (!within(header.cost, kMinCost, options.max_cost)) return failed(Status::cost_out_of_bounds);

  Result result;
  KeyStore store;
  const format::Keys& keys = store.keys();
  if (!derive_timed(sequence, header, store.keys(), result))
    return failed(Status::out_of_memory, ENOMEM);
  if (!format::header_mac_matches(keys, bytes)) {
    Result wrong = failed(Status::wrong_sequence);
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
      run_pipeline(reader, out_fd, setup_for(options, format::kSealedChunkSize, {}), open_chunk,
                   [&progress](uint64_t, uint64_t written) {
                     if (progress) progress(written);
                   });
  return finish(result, pipeline, pipeline.bytes_written, failed(Status::damaged));
}

namespace {

// The buffers and the key store are the only allocations that can fail.
template <class Pass>
Result unless_out_of_memory(Pass pass) {
  try {
    return pass();
  } catch (const std::bad_alloc&) {
    return failed(Status::out_of_memory, ENOMEM);
  }
}

}  // namespace

Result seal_stream(Source source, int out_fd, std::span<const uint8_t> sequence,
                   const Options& options, const Progress& progress) {
  return unless_out_of_memory(
      [&] { return seal_unguarded(source, out_fd, sequence, options, progress); });
}

Result open_stream(Source source, int out_fd, std::span<const uint8_t> sequence,
                   const Options& options, const Progress& progress) {
  return unless_out_of_memory(
      [&] { return open_unguarded(source, out_fd, sequence, options, progress); });
}

}  // namespace quindora::sealed
