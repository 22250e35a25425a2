// What a post-quantum key costs beside an X25519 one: the file key wrapped into a stanza
// for a recipient (sealing), and unwrapped by its identity (opening), each the same many
// times; then whole files of a few sizes sealed and opened through the stream with one
// recipient of each kind. The payload's work is the same for both kinds: only the stanza
// differs. Built where libcrypto has ML-KEM.
//   key_wrap [ROUNDS]
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cipher/age/age_stream.h"
#include "cipher/age/keys/bech32.h"
#include "cipher/age/keys/key_header.h"
#include "cipher/age/keys/key_kind.h"
#include "cipher/age/keys/x25519.h"
#include "cipher/age/post_quantum/hybrid_kem.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"

namespace age = quindora::age;
using Clock = std::chrono::steady_clock;

namespace {

// Both texts come from one secret made in the same call, so what the recipient wraps its identity
// can unwrap. The kind points at a string literal and needs no owner.
struct KeyPair {
  const char* kind;
  std::string recipient;
  std::string identity;
};

// Bech32 takes a text wholly in one case, so the prefix is raised together with the data. The cast
// to unsigned char is needed because toupper is undefined for negative values, which a plain char
// may hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The recipient is computed from the secret, and the identity text carries the secret itself, so
// one random draw settles both halves.
KeyPair x25519_pair() {
  std::array<uint8_t, age::kX25519Size> secret{};
  RAND_bytes(secret.data(), secret.size());
  return {"X25519", age::x25519_recipient_text(age::x25519_public_key(secret)),
          upper(age::bech32::encode("age-secret-key-", secret))};
}

KeyPair hybrid_pair() {
  age::pq::Seed seed{};
  RAND_bytes(seed.data(), seed.size());
  return {"mlkem768x25519", age::bech32::encode("age1pq", age::pq::recipient_of(seed)),
          upper(age::bech32::encode("age-secret-key-pq-", seed))};
}

// Divides the time since the start by the rounds, so 1 gives the whole span, as the file passes
// below use it.
double micros_since(Clock::time_point start, int rounds) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

// Keeps what a stream writes, in order, so that it can be read back or compared. It accepts every
// write, and the growth of the vector falls within the measured times.
class Collect : public quindora::Sink {
 public:
  bool write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// A source over bytes in memory.
quindora::PassSource memory_source(const std::vector<uint8_t>& bytes) {
  // The lambda holds a reference, so the vector must outlive the source and stay unchanged while
  // it is read. Its position is its own, so a new source over the same vector starts at the front.
  return quindora::PassSource(
      [&bytes, at = size_t{0}](uint8_t* into, size_t size, const std::atomic<bool>*) mutable {
        // Caps the copy at what is left: 100 bytes asked for 64 at a time give 64, then 36, then 0
        // at the end.
        const size_t take = std::min(size, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(at), take, into);
        at += take;
        return static_cast<ptrdiff_t>(take);
      });
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  const age::RandomFill random = [](uint8_t* bytes, size_t size) {
    RAND_bytes(bytes, static_cast<int>(size));
  };
  std::printf("per stanza, mean of %d rounds, one thread:\n", rounds);
  std::printf("  %-16s %12s %12s %12s %12s\n", "kind", "parse r us", "wrap us", "unwrap us",
              "stanza bytes");
  for (const KeyPair& pair : {x25519_pair(), hybrid_pair()}) {
    auto start = Clock::now();
    // The parsed keys are dropped here, as only the time counts; the recipient used below is
    // parsed once more, outside the clock.
    for (int i = 0; i < rounds; ++i) age::parse_recipient(pair.recipient);
    const double parse = micros_since(start, rounds);
    const age::KeyParse<age::Recipient> recipient = age::parse_recipient(pair.recipient);
    const age::KeyParse<age::Identity> identity = age::parse_identity(pair.identity);
    // Must come before the loops, which dereference both keys without asking again.
    if (!recipient.key || !identity.key) {
      std::fprintf(stderr, "key_wrap: %s keys not taken\n", pair.kind);
      return 1;
    }
    std::array<uint8_t, age::kFileKeySize> file_key{};
    // Declared outside the loop because the stanza left after the last wrap is the one that is
    // unwrapped and sized below.
    age::Stanza stanza;
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) recipient.key->wrap(file_key, random, stanza);
    const double wrap = micros_since(start, rounds);
    std::array<uint8_t, age::kFileKeySize> opened{};
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
      // A round that does not open ends the program, so a printed mean covers successful unwraps
      // only.
      if (identity.key->unwrap(stanza, opened) != age::Unwrapped::kOpened) return 1;
    }
    const double unwrap = micros_since(start, rounds);
    // The stanza's lines as the header holds them, without the version line and "---".
    const size_t stanza_bytes =
        age::stanzas_header_text({stanza}).size() - age::kVersionLine.size() - 1 - 3;
    std::printf("  %-16s %12.1f %12.1f %12.1f %12zu\n", pair.kind, parse, wrap, unwrap,
                stanza_bytes);
  }

  std::printf(
      "whole files through the stream (seal, then open), mean of 20, all threads,\n"
      "after one pass of each kind unmeasured (the first passes of a process are dearer):\n");
  std::printf("  %-16s %10s %12s %12s\n", "kind", "bytes", "seal us", "open us");
  // Holds keys already parsed, so the file times below leave out the reading of key texts.
  struct Keys {
    const char* kind;
    age::Recipients recipients;
    age::Identities identities;
  };
  std::vector<Keys> kinds;
  for (const KeyPair& pair : {x25519_pair(), hybrid_pair()}) {
    Keys keys{pair.kind, {}, {}};
    keys.recipients.push_back(std::move(age::parse_recipient(pair.recipient).key));
    keys.identities.push_back(std::move(age::parse_identity(pair.identity).key));
    kinds.push_back(std::move(keys));
  }
  // One seal and open of `plain`: their times in microseconds, or false when either failed.
  const auto pass = [](const Keys& keys, const std::vector<uint8_t>& plain, double& seal,
                       double& open) {
    age::Options options;
    // The options only point at the lists, so the keys must live until the stream call returns.
    // The passphrase argument stays empty, since the recipients are given here.
    options.recipients = &keys.recipients;
    Collect sealed;
    quindora::PassSource in = memory_source(plain);
    auto start = Clock::now();
    if (age::seal_stream(in, sealed, {}, options).outcome != quindora::PassOutcome::kDone)
      return false;
    // Taken before the opening side is set up, so that work counts in neither time.
    seal = micros_since(start, 1);
    age::Options opening;
    opening.identities = &keys.identities;
    Collect back;
    // Reads straight from the sealed bytes, which must not change until the opening is done.
    quindora::PassSource sealed_in = memory_source(sealed.bytes);
    start = Clock::now();
    if (age::open_stream(sealed_in, false, back, {}, opening).outcome !=
        quindora::PassOutcome::kDone)
      return false;
    open = micros_since(start, 1);
    // The comparison comes after the clock was read. A difference makes the pass fail like a
    // stream error, and main then exits with 1.
    return back.bytes == plain;
  };
  // Each pass overwrites these two, which is why the loop below adds them to totals of its own.
  double seal = 0;
  double open = 0;
  for (const Keys& keys : kinds) {
    if (!pass(keys, {}, seal, open)) return 1;
  }
  // The empty file leaves little but the key work, where the kinds differ; 16 MiB is 256 times the
  // middle size, so there the payload weighs far more.
  for (const size_t size : {size_t{0}, size_t{64 * 1024}, size_t{16 * 1024 * 1024}}) {
    const std::vector<uint8_t> plain(size, 0x61);
    for (const Keys& keys : kinds) {
      // The heading printed above says "mean of 20" in plain text, so both must change together.
      const int files = 20;
      double seal_total = 0;
      double open_total = 0;
      for (int i = 0; i < files; ++i) {
        if (!pass(keys, plain, seal, open)) return 1;
        seal_total += seal;
        open_total += open;
      }
      std::printf("  %-16s %10zu %12.1f %12.1f\n", keys.kind, size, seal_total / files,
                  open_total / files);
    }
  }
  return 0;
}
