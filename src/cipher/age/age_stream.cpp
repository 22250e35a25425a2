#include "cipher/age/age_stream.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "cipher/age/armor.h"
#include "cipher/age/base64.h"
#include "cipher/age/header.h"
#include "cipher/age/line_input.h"
#include "cipher/age/primitives.h"
#include "cipher/library_refusal.h"
#include "cipher/out_of_memory.h"
#include "cipher/pass_pipeline.h"
#include "system/memory.h"
#include "system/secret.h"
#include "system/threads.h"

namespace quindora::age {

namespace {

// The labels keep the keys derived for different uses apart. They are part of the format: with one
// byte changed, existing files no longer open.
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::string_view kHeaderKeyInfo = "header";
constexpr std::string_view kPayloadKeyInfo = "payload";

// The file's secrets in locked memory, wiped when the pass ends.
struct Secrets {
  uint8_t file_key[kFileKeySize];
  // Comes from scrypt and encrypts just the file key; the header and payload keys are derived from
  // the file key, not from the passphrase.
  Key wrap_key;
  Key header_key;
  Key payload_key;
};

class SecretStore {
 public:
  SecretStore() : buffer_(sizeof(Secrets)) {}
  // The reference points into the buffer, so it is valid only while the store lives.
  Secrets& secrets() { return *reinterpret_cast<Secrets*>(buffer_.data()); }

 private:
  Secret buffer_;
};

// For passes that stop early: the byte count and the scrypt time stay zero unless the caller fills
// them in.
Result failed(PassOutcome outcome, int error = 0) {
  Result result;
  result.outcome = outcome;
  result.error = error;
  return result;
}

// Callers run sodium_init first, since the fallback draws from libsodium's generator.
void fill_random(const Options& options, uint8_t* bytes, size_t size) {
  if (options.random)
    options.random(bytes, size);
  else
    randombytes_buf(bytes, size);
}

// The nonce is a pure function of a chunk's place in the file, so a chunk that was moved, repeated
// or dropped fails to open. Counter 258 (0x0102) gives nonce[9] = 1 and nonce[10] = 2, with the
// bytes before them zero.
AeadNonce chunk_nonce(uint64_t counter, bool last) {
  AeadNonce nonce{};
  // An 11-byte big-endian counter: a 64-bit count fills its low 8 bytes.
  for (size_t i = 0; i < 8; ++i) nonce[10 - i] = static_cast<uint8_t>(counter >> (8 * i));
  // The flag marks the final chunk. A file cut at a chunk boundary then ends in a chunk sealed
  // with 0 but opened with 1, which fails.
  nonce[11] = last ? 1 : 0;
  return nonce;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs scrypt over the passphrase with the label put before the salt. The salt must hold at least
// kScryptSaltSize bytes, as that many are copied unchecked; opening verifies the size beforehand.
// False means that scrypt failed.
bool wrap_key(std::span<const uint8_t> passphrase, std::span<const uint8_t> salt,
              unsigned work_factor, std::span<uint8_t> key, Result& result) {
  uint8_t labelled[kScryptLabel.size() + kScryptSaltSize];
  std::memcpy(labelled, kScryptLabel.data(), kScryptLabel.size());
  std::memcpy(labelled + kScryptLabel.size(), salt.data(), kScryptSaltSize);
  const auto start = std::chrono::steady_clock::now();
  const bool derived = scrypt(passphrase, labelled, work_factor, key);
  // Stored before the outcome is looked at, so a failed derivation reports its time too.
  result.key_derivation = std::chrono::steady_clock::now() - start;
  return derived;
}

// The header key has no salt, so it can be derived before the payload nonce is known; opening
// relies on that to check the MAC first. The payload key depends on the nonce as well.
void derive_file_keys(Secrets& secrets, std::span<const uint8_t> payload_nonce) {
  hkdf_sha256(secrets.file_key, {}, kHeaderKeyInfo, secrets.header_key);
  hkdf_sha256(secrets.file_key, payload_nonce, kPayloadKeyInfo, secrets.payload_key);
}

PipelineSetup setup_for(const Options& options, size_t read_size, std::span<const uint8_t> header,
                        const PassResult& refused, PassOutcome out_of_memory) {
  const size_t batch = std::max<size_t>(options.chunks_per_batch, 1);
  PipelineSetup setup;
  setup.whole_chunks = true;
  setup.read_size = read_size;
  setup.buffer_size = batch * kSealedChunkSize;
  setup.threads = options.threads.value_or(default_threads());
  setup.start_thread = options.start_thread ? &options.start_thread : nullptr;
  setup.header = header;
  setup.refused = refused;
  setup.out_of_memory = out_of_memory;
  return setup;
}

// Replaces the outcome, error and byte count but keeps the scrypt time measured earlier.
Result finish(Result result, const PipelineResult& pipeline, uint64_t bytes) {
  result.bytes = bytes;
  result.outcome = pipeline.outcome;
  result.error = pipeline.error;
  return result;
}

// Seals one batch in place: its chunks were read into slots with room for their tags.
ptrdiff_t seal_batch(const Key& key, const Chunk& batch, size_t chunks_per_batch) {
  const size_t count = batch.size == 0 ? 1 : (batch.size + kChunkSize - 1) / kChunkSize;
  const uint64_t first = batch.index * chunks_per_batch;
  Aead aead(key);
  for (size_t j = 0; j < count; ++j) {
    const size_t size = std::min(kChunkSize, batch.size - j * kChunkSize);
    aead.seal(batch.data + j * kSealedChunkSize, size,
              chunk_nonce(first + j, batch.last && j + 1 == count));
  }
  return static_cast<ptrdiff_t>(batch.size + count * kTagSize);
}

// Opens one batch in place, the chunks moved together as their tags go. A last batch ends
// with the last chunk, which is never empty unless it is the only one; a batch that is not
// the last is whole.
ptrdiff_t open_batch(const Key& key, const Chunk& batch, size_t chunks_per_batch) {
  if (batch.size == 0) return -1;  // no chunk at all
  const size_t count = (batch.size + kSealedChunkSize - 1) / kSealedChunkSize;
  // What remains after the full chunks, from 1 to kSealedChunkSize bytes. For 65569 bytes count is
  // 2 and this is 17: one byte of plaintext and its tag.
  const size_t final_size = batch.size - (count - 1) * kSealedChunkSize;
  const uint64_t first = batch.index * chunks_per_batch;
  // Fewer bytes than a tag cannot be a chunk. A bare tag is an empty chunk, accepted only as chunk
  // 0 of the file, so that each plaintext has one way to be split.
  if (final_size < kTagSize || (final_size == kTagSize && (first + count - 1) > 0)) return -1;
  Aead aead(key);
  size_t plaintext = 0;
  for (size_t j = 0; j < count; ++j) {
    const size_t size = j + 1 == count ? final_size : kSealedChunkSize;
    uint8_t* sealed = batch.data + j * kSealedChunkSize;
    // One chunk that does not verify fails the whole batch, even when those before it opened.
    if (!aead.open(sealed, size, chunk_nonce(first + j, batch.last && j + 1 == count))) return -1;
    // Going forward is right here: the target never lies past the source, and the chunks still to
    // be opened are further on. Chunk 1 moves from 65552 to 65536.
    std::memmove(batch.data + plaintext, sealed, size - kTagSize);
    plaintext += size - kTagSize;
  }
  return static_cast<ptrdiff_t>(plaintext);
}

// The header's bytes: its text, MAC and the payload nonce. All but the stanza's body and
// the MAC are known before scrypt ran, and those two have a fixed length.
std::string sealed_header(std::span<const uint8_t> salt, unsigned work_factor,
                          std::span<const uint8_t> body, const Key& header_key,
                          std::span<const uint8_t> payload_nonce) {
  const std::string text = scrypt_header_text(salt, work_factor, body);
  std::string header = finish_header(text, hmac_sha256(header_key, bytes_of(text)));
  header.append(reinterpret_cast<const char*>(payload_nonce.data()), payload_nonce.size());
  return header;
}

// Runs the key derivation on a thread of its own, joined when it goes out of scope; on
// the caller's thread when none could be started.
class DerivationBeside {
 public:
  DerivationBeside(const Options& options, std::function<void()> derive) {
    try {
      thread_ = options.start_thread ? options.start_thread(derive) : start_worker_thread(derive);
    } catch (...) {
      thread_ = std::thread();
    }
    if (!thread_.joinable()) derive();
  }
  ~DerivationBeside() { join(); }
  DerivationBeside(const DerivationBeside&) = delete;
  DerivationBeside& operator=(const DerivationBeside&) = delete;

  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

Result seal_unguarded(PassSource& source, Sink& out, std::span<const uint8_t> passphrase,
                      const Options& options, const Progress& progress) {
  if (std::find(passphrase.begin(), passphrase.end(), 0) != passphrase.end())
    return failed(PassOutcome::kSequenceHasNul);
  if (sodium_init() < 0) throw LibraryRefusal("libsodium could not start");

  SecretStore store;
  Secrets& secrets = store.secrets();
  uint8_t salt[kScryptSaltSize];
  uint8_t payload_nonce[kPayloadNonceSize];
  fill_random(options, secrets.file_key, sizeof secrets.file_key);
  fill_random(options, salt, sizeof salt);
  fill_random(options, payload_nonce, sizeof payload_nonce);
  // The payload's key comes from the file key alone; only the header needs scrypt's.
  derive_file_keys(secrets, payload_nonce);

  Result result;
  bool derived = false;
  std::exception_ptr derivation_failure;  // a library refusal, thrown again on this thread
  const auto derive = [&] {
    try {
      derived = wrap_key(passphrase, salt, options.work_factor, secrets.wrap_key, result);
    } catch (...) {
      derivation_failure = std::current_exception();
    }
  };
  const auto header = [&] {
    uint8_t body[kFileKeySize + kTagSize];  // sealed in place: the file key until then
    std::memcpy(body, secrets.file_key, kFileKeySize);
    Aead(secrets.wrap_key).seal(body, kFileKeySize, AeadNonce{});
    return sealed_header(salt, options.work_factor, body, secrets.header_key, payload_nonce);
  };
  const size_t batch = std::max<size_t>(options.chunks_per_batch, 1);
  const ChunkTransform seal_chunk = [&](const Chunk& chunk) {
    return seal_batch(secrets.payload_key, chunk, batch);
  };
  // A transform fails only for want of memory.
  const auto payload = [&](std::span<const uint8_t> before) {
    PipelineSetup setup = setup_for(options, batch * kChunkSize, before,
                                    {PassOutcome::kSealFailed, ENOMEM}, PassOutcome::kSealFailed);
    setup.slot = kChunkSize;
    setup.slot_gap = kTagSize;
    return run_pipeline(source, out, setup, seal_chunk, [&progress](uint64_t read, uint64_t) {
      if (progress) progress(read);
    });
  };

  if (options.before_key_derivation) options.before_key_derivation();
  const uint8_t unknown[kFileKeySize + kTagSize] = {};
  const size_t header_size =
      sealed_header(salt, options.work_factor, unknown, secrets.header_key, payload_nonce).size();
  if (!out.reserve_start(header_size)) {
    // Written in order: the header, and so scrypt, comes first.
    derive();
    if (derivation_failure) std::rethrow_exception(derivation_failure);
    if (!derived) return failed(PassOutcome::kSealFailed, ENOMEM);
    const std::string text = header();
    const PipelineResult ordered = payload(bytes_of(text));
    return finish(result, ordered, ordered.bytes_read);
  }
  // The payload is sealed after the header's room while scrypt runs beside it; a failure of
  // either leaves the output to be discarded.
  DerivationBeside deriving(options, derive);
  const PipelineResult sealed = payload({});
  deriving.join();
  if (derivation_failure) std::rethrow_exception(derivation_failure);
  if (sealed.outcome != PassOutcome::kDone) return finish(result, sealed, sealed.bytes_read);
  if (!derived) return failed(PassOutcome::kSealFailed, ENOMEM);
  const std::string text = header();
  if (!out.write_start(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
    return failed(PassOutcome::kWriteFailed, errno);
  return finish(result, sealed, sealed.bytes_read);
}

// The work factor as the format writes it: decimal digits, no leading zero.
std::optional<unsigned> parse_work_factor(const std::string& text, unsigned limit, bool& too_high) {
  too_high = false;
  // Refused as malformed, with too_high left false: "", "018", "+18" and "0".
  if (text.empty() || text[0] == '0' ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a number too large for unsigned as an error. As the text is known to be
  // digits, that too means a cost above the limit, not a malformed stanza.
  if (error != std::errc() || value > limit) {
    too_high = true;  // digits past any limit
    return std::nullopt;
  }
  return value;
}

// scrypt's memory for a work factor: 128 * r * N bytes, with r = 8.
uint64_t scrypt_memory(unsigned work_factor) {
  return uint64_t{1} << (work_factor + 10);
}

std::string in_words(uint64_t bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  return bytes % kGiB == 0 ? std::to_string(bytes / kGiB) + " GiB"
                           : std::to_string(bytes / kMiB) + " MiB";
}

// A work factor above the one written here may need more memory than the process may take:
// refused before scrypt runs rather than left to the kernel. False with the need in `detail`.
bool fits_in_memory(unsigned work_factor, std::string& detail) {
  if (work_factor <= kDefaultWorkFactor) return true;
  const std::optional<uint64_t> usable = usable_memory();
  if (!usable || scrypt_memory(work_factor) <= *usable) return true;
  detail = "it needs " + in_words(scrypt_memory(work_factor)) + " of memory";
  return false;
}

// Takes the file key from the header's one scrypt stanza, by the format's rules.
PassOutcome unwrap_file_key(const Header& header, std::span<const uint8_t> passphrase,
                            const Options& options, Secrets& secrets, Result& result) {
  const auto is_scrypt = [](const Stanza& s) { return s.args[0] == kScryptType; };
  const auto scrypt_count = std::count_if(header.stanzas.begin(), header.stanzas.end(), is_scrypt);
  if (header.stanzas.empty()) return PassOutcome::kDamaged;
  if (scrypt_count == 0) return PassOutcome::kNotForSequence;
  // A passphrase file has its scrypt stanza alone.
  if (header.stanzas.size() != 1) return PassOutcome::kDamaged;
  const Stanza& stanza = header.stanzas[0];
  if (stanza.args.size() != 3) return PassOutcome::kDamaged;
  const std::optional<std::vector<uint8_t>> salt = base64::decode_unpadded(stanza.args[1]);
  if (!salt || salt->size() != kScryptSaltSize) return PassOutcome::kDamaged;
  bool too_high = false;
  const std::optional<unsigned> work_factor =
      parse_work_factor(stanza.args[2], options.max_work_factor, too_high);
  if (too_high) return PassOutcome::kCostRefused;
  if (!work_factor) return PassOutcome::kDamaged;
  if (stanza.body.size() != kFileKeySize + kTagSize) return PassOutcome::kDamaged;
  if (!fits_in_memory(*work_factor, result.detail)) return PassOutcome::kCostRefused;

  if (options.before_key_derivation) options.before_key_derivation();
  if (!wrap_key(passphrase, *salt, *work_factor, secrets.wrap_key, result))
    return PassOutcome::kOpenSealedFailed;
  uint8_t body[kFileKeySize + kTagSize];
  std::memcpy(body, stanza.body.data(), sizeof body);
  const bool opened = Aead(secrets.wrap_key).open(body, sizeof body, AeadNonce{});
  std::memcpy(secrets.file_key, body, kFileKeySize);
  sodium_memzero(body, sizeof body);
  return opened ? PassOutcome::kDone : PassOutcome::kWrongSequence;
}

// The opening pass handles read_error before it calls this, because only there can a broken armor
// be told from a failed read.
PassOutcome outcome_of(HeaderFault fault) {
  switch (fault) {
    case HeaderFault::none:
      return PassOutcome::kDone;
    case HeaderFault::unknown_version:
      return PassOutcome::kNotSealed;
    case HeaderFault::read_error:
      return PassOutcome::kReadFailed;
    case HeaderFault::malformed:
    case HeaderFault::cut:
      break;
  }
  return PassOutcome::kDamaged;
}

Result open_unguarded(PassSource& source, bool armored, Sink& out,
                      std::span<const uint8_t> passphrase, const Options& options,
                      const Progress& progress) {
  if (std::find(passphrase.begin(), passphrase.end(), 0) != passphrase.end())
    return failed(PassOutcome::kSequenceHasNul);
  if (sodium_init() < 0) throw LibraryRefusal("libsodium could not start");

  const Pull raw = [&source](uint8_t* buf, size_t size, const std::atomic<bool>* stop) {
    return source.read_full(buf, size, stop);
  };
  ArmorReader armor(raw);
  LineInput input([&](uint8_t* buf, size_t size, const std::atomic<bool>* stop) {
    return armored ? armor.read(buf, size, stop) : raw(buf, size, stop);
  });
  // A broken armor is a damaged file, not a read error.
  const auto read_failure = [&](int error) {
    return armor.malformed() ? failed(PassOutcome::kDamaged)
                             : failed(PassOutcome::kReadFailed, error);
  };

  const HeaderReading reading = read_header(input);
  if (reading.fault == HeaderFault::read_error) return read_failure(reading.error);
  if (reading.fault != HeaderFault::none) return failed(outcome_of(reading.fault));

  SecretStore store;
  Secrets& secrets = store.secrets();
  Result result;
  const PassOutcome unwrapped =
      unwrap_file_key(reading.header, passphrase, options, secrets, result);
  if (unwrapped != PassOutcome::kDone) {
    Result refused = failed(unwrapped, unwrapped == PassOutcome::kOpenSealedFailed ? ENOMEM : 0);
    refused.key_derivation = result.key_derivation;
    refused.detail = result.detail;
    return refused;
  }
  hkdf_sha256(secrets.file_key, {}, kHeaderKeyInfo, secrets.header_key);
  const auto mac = hmac_sha256(secrets.header_key, bytes_of(reading.header.mac_input));
  if (sodium_memcmp(mac.data(), reading.header.mac.data(), kMacSize) != 0)
    return failed(PassOutcome::kDamaged);

  uint8_t payload_nonce[kPayloadNonceSize];
  const ptrdiff_t got = input.read(payload_nonce, sizeof payload_nonce);
  if (got < 0) return read_failure(errno);
  if (static_cast<size_t>(got) < sizeof payload_nonce) return failed(PassOutcome::kDamaged);
  derive_file_keys(secrets, payload_nonce);

  const size_t batch = std::max<size_t>(options.chunks_per_batch, 1);
  const ChunkTransform open_chunk = [&](const Chunk& chunk) {
    return open_batch(secrets.payload_key, chunk, batch);
  };
  // The payload: what the header's reading left over, then the rest of the source.
  PassSource payload([&input](uint8_t* buf, size_t size, const std::atomic<bool>* stop) {
    return input.read(buf, size, stop);
  });
  const PipelineResult pipeline =
      run_pipeline(payload, out,
                   setup_for(options, batch * kSealedChunkSize, {}, {PassOutcome::kDamaged, 0},
                             PassOutcome::kOpenSealedFailed),
                   open_chunk, [&progress](uint64_t, uint64_t written) {
                     if (progress) progress(written);
                   });
  result = finish(result, pipeline, pipeline.bytes_written);
  if (result.outcome == PassOutcome::kReadFailed && armor.malformed())
    result = failed(PassOutcome::kDamaged);
  return result;
}

}  // namespace

Result seal_stream(PassSource& source, Sink& out, std::span<const uint8_t> passphrase,
                   const Options& options, const Progress& progress) {
  return unless_out_of_memory<Result>(
      PassOutcome::kSealFailed, PassOutcome::kSealRefusedByLibrary,
      [&] { return seal_unguarded(source, out, passphrase, options, progress); });
}

Result open_stream(PassSource& source, bool armored, Sink& out, std::span<const uint8_t> passphrase,
                   const Options& options, const Progress& progress) {
  return unless_out_of_memory<Result>(
      PassOutcome::kOpenSealedFailed, PassOutcome::kOpenRefusedByLibrary,
      [&] { return open_unguarded(source, armored, out, passphrase, options, progress); });
}

}  // namespace quindora::age
