// The age v1 passphrase format: the primitives against their published vectors, the strict
// base64, the files this program writes (byte for byte, with fixed random bytes), and the
// table of files that must open and must be refused, built here from the format's rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cipher/age/age_stream.h"
#include "cipher/age/armor.h"
#include "cipher/age/base64.h"
#include "cipher/age/primitives.h"
#include "support/age_files.h"

namespace quindora::testing {
namespace {

// Holds the cipher's parts and whole files against a second construction of the same format:
// AgeFileBuilder puts files together piece by piece, age_seal() and age_open() run the code under
// test. Sealing is compared with the builder byte for byte, and opening is fed the builder's
// files, so a mistake shared by both directions cannot hide. The refusal tables start from sound
// parts, and each Refusal pairs the altered file with the outcome it must give. Thread counts and
// batch sizes vary in the loops because they must not show in the result.
std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Both ends are included, and `to` below `from` gives no bytes: range(200, 199) is empty. The
// values must stay within 0 to 255, or the cast would wrap them.
std::vector<uint8_t> range(int from, int to) {
  std::vector<uint8_t> bytes;
  for (int i = from; i <= to; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return bytes;
}

TEST(AgePrimitives, HkdfMatchesRfc5869) {
  const std::vector<uint8_t> ikm(22, 0x0b);
  // No length is passed to the derivation other than that of this buffer: 42 bytes, so 84 hex
  // digits below. The second call writes over the first one's result.
  std::vector<uint8_t> okm(42);
  const std::vector<uint8_t> info = range(0xf0, 0xf9);
  // The info parameter is text, so the bytes 0xf0 to 0xf9 are handed over as characters with an
  // explicit length.
  age::hkdf_sha256(ikm, range(0x00, 0x0c),
                   {reinterpret_cast<const char*>(info.data()), info.size()}, okm);
  EXPECT_EQ(hex(okm),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  // An empty salt is HashLen zero bytes, and an empty info nothing.
  age::hkdf_sha256(ikm, {}, "", okm);
  EXPECT_EQ(hex(okm),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(AgePrimitives, HmacMatchesRfc4231) {
  const std::vector<uint8_t> key(20, 0x0b);
  EXPECT_EQ(hex(age::hmac_sha256(key, age_bytes("Hi There"))),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
}

TEST(AgeBase64, UnpaddedDecodingTakesOnlyCanonicalText) {
  struct Case {
    const char* text;
    bool good;
    const char* bytes;
  };
  // A text is good only if encoding its bytes would give the same text again, so that one value
  // has one spelling. "Zg" and "Zh" both carry the byte 'f' in their first 8 bits, but the 4 bits
  // left over are zero only in "Zg".
  const Case cases[] = {
      {"", true, ""},        {"Zg", true, "f"},        {"Zm8", true, "fo"},
      {"Zm9v", true, "foo"}, {"Zm9vYg", true, "foob"}, {"Zh", false, ""},  // unused low bits set
      {"Zm9=", false, ""},                                                 // padding
      {"Zg==", false, ""},                                                 // padding
      {"Z", false, ""},                                                    // a lone character
      {"Zm9v\n", false, ""},                                               // a line end
      {"Zm 9v", false, ""},                                                // a blank
      {"Zm-_", false, ""},                                                 // the URL alphabet
  };
  for (const Case& c : cases) {
    const auto decoded = age::base64::decode_unpadded(c.text);
    EXPECT_EQ(decoded.has_value(), c.good) << c.text;
    // Both conditions are needed: a text wrongly accepted has already failed above and has no
    // bytes to compare with.
    if (decoded && c.good) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
  }
  // Sizes 0 to 39 go through all three remainders of a division by 3, and so through every shape
  // of the last group. For size 0 the range runs from 200 to 199 and is empty.
  for (size_t size = 0; size < 40; ++size) {
    const std::vector<uint8_t> bytes = range(200, 200 + static_cast<int>(size) - 1);
    EXPECT_EQ(age::base64::decode_unpadded(age::base64::encode_unpadded(bytes)), bytes);
  }
}

// The text must come in whole groups of four, with padding in the last group alone and just as
// much as the bytes need: two signs after one byte, one after two.
TEST(AgeBase64, PaddedDecodingWantsThePaddingExactly) {
  EXPECT_TRUE(age::base64::decode_padded("Zg=="));
  EXPECT_TRUE(age::base64::decode_padded("Zm8="));
  EXPECT_TRUE(age::base64::decode_padded("Zm9v"));
  EXPECT_FALSE(age::base64::decode_padded("Zg"));
  EXPECT_FALSE(age::base64::decode_padded("Zg="));
  EXPECT_FALSE(age::base64::decode_padded("Zm8=="));
  // Padding does not excuse unused bits that are set: 'h' is one above 'g'.
  EXPECT_FALSE(age::base64::decode_padded("Zh=="));
  // One character carries 6 bits, too few for a byte.
  EXPECT_FALSE(age::base64::decode_padded("Z==="));
  // Two complete texts joined together are refused, since padding ends the data.
  EXPECT_FALSE(age::base64::decode_padded("Zg==Zm9v"));
}

// Sizes around the 64 KiB chunk and the batches of chunks.
const size_t kSizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536 + 100, 4 * 65536, 4 * 65536 + 1};

// Written in order (a pipe) or with the header last while scrypt runs (a file): the same
// bytes.
TEST(AgeWriting, FilesAreTheFormatsBytesForFixedRandomBytes) {
  const AgeFileBuilder builder("correct horse");
  for (const bool start_last : {false, true}) {
    for (const size_t size : kSizes) {
      // Three threads and two chunks to a batch, so the longer sizes take several batches.
      age::Options options = cheap_age_options(3, 2);
      // Set anew for every file: the builder's salt, nonce and key are fixed, and a source that
      // went on from the previous file would give others.
      options.random = age_counting_random();
      const std::string plain = age_plaintext(size);
      const AgeOutput sealed = age_seal(plain, "correct horse", options, start_last);
      ASSERT_EQ(sealed.result.outcome, PassOutcome::kDone) << size;
      // Counts the plaintext, without header, nonce and tags.
      EXPECT_EQ(sealed.result.bytes, size);
      // Compared as a truth value, so that a failure prints the size and not hundreds of
      // kilobytes.
      EXPECT_TRUE(sealed.output == builder.file(plain))
          << "size " << size << (start_last ? ", header last" : ", in order");
    }
  }
  // Fresh random bytes: a header of its own every time.
  EXPECT_NE(age_seal("x", "p").output.substr(0, 120), age_seal("x", "p").output.substr(0, 120));
}

// Where the header comes last, scrypt runs beside the payload: here it starts only once the
// payload is being written, and fails (a work factor no machine has the memory for). The
// pass fails, and the caller discards what was written. Written in order, scrypt fails
// before anything is written.
TEST(AgeWriting, AKeyDerivationThatFailsFailsThePassWhereverTheHeaderStands) {
  // Raises the flag when the first payload bytes arrive, before passing them on. The derivation
  // thread below waits for it, which fixes the order of the two: payload first, failure second.
  struct Signalling : WatchedSink {
    Signalling(int fd, bool& written, bool start_last, std::atomic<bool>& began)
        : WatchedSink(fd, written, start_last), began_(began) {}
    bool write(const uint8_t* data, size_t size) override {
      began_ = true;
      return WatchedSink::write(data, size);
    }
    // Refers to the test's own flag. It is atomic because one thread sets it while another polls
    // it.
    std::atomic<bool>& began_;
  };
  for (const bool start_last : {false, true}) {
    SCOPED_TRACE(start_last ? "header last" : "in order");
    // Five chunks at two to a batch, so the payload does not fit into one batch.
    AgeMemoryFile in(age_plaintext(5 * age::kChunkSize)), out;
    bool written = false;
    std::atomic<bool> began{false};
    Signalling sink(out.fd(), written, start_last, began);
    age::Options options = cheap_age_options(1, 2);
    options.work_factor = 40;
    bool derivation_beside = false;
    // Called when the pass wants scrypt on a thread of its own, so the flag records whether it
    // did. The thread refers to `began`, a local of this turn of the loop, and must therefore be
    // joined before seal_stream() returns.
    options.start_thread = [&](std::function<void()> body) {
      derivation_beside = true;
      // Holds scrypt back until the sink has been written to. Were the payload to wait for the key
      // derivation, the two would wait for each other and the test would hang.
      return std::thread([&began, body = std::move(body)] {
        while (!began) std::this_thread::yield();
        body();
      });
    };
    PassSource source(in.fd());
    const age::Result result = age::seal_stream(source, sink, age_bytes("pw"), options);
    // scrypt refuses a work factor of 40: the library's refusal, named as such.
    EXPECT_EQ(result.outcome, PassOutcome::kSealRefusedByLibrary);
    // A separate thread is expected only when the header comes last; in order, scrypt runs before
    // the payload.
    EXPECT_EQ(derivation_beside, start_last);
    EXPECT_EQ(written, start_last) << "the payload is written while scrypt runs, or not at all";
  }
}

TEST(AgeWriting, HeaderHasOneScryptStanzaOfWorkFactor18) {
  // The cheap options serve for the rest; the work factor is put back to the default, so this test
  // pays the full cost of scrypt once.
  age::Options options = cheap_age_options();
  options.work_factor = age::kDefaultWorkFactor;
  // Fixes the salt, so that the whole start of the file can be compared as text.
  options.random = age_counting_random();
  const std::string file = age_seal("", "p", options).output;
  const std::string expected_start = "age-encryption.org/v1\n-> scrypt EBESExQVFhcYGRobHB0eHw 18\n";
  EXPECT_EQ(file.substr(0, expected_start.size()), expected_start);
  // The position of the line end that closes the stanza's body. The expected start ends with a
  // line end too, so the body lies exactly between them.
  const size_t mac = file.find("\n--- ");
  ASSERT_NE(mac, std::string::npos);
  // 32 bytes are ten groups of three, 40 characters, and two bytes more, 3 characters: 43 without
  // padding.
  EXPECT_EQ(mac, expected_start.size() + 43) << "a 32-byte body is one line of 43";
  // After the body come the 5 characters of "\n--- ", a 32-byte MAC as 43 characters, a line end,
  // the 16-byte nonce and the 16-byte tag of a chunk without data.
  EXPECT_EQ(file.size(), mac + 5 + 43 + 1 + 16 + 16) << "nonce and one empty chunk";
}

// The builder makes each file once, and every combination must give the same plaintext. A batch of
// one chunk puts each chunk boundary between two batches; larger batches leave boundaries inside a
// batch as well.
TEST(AgeOpening, OpensEverySizeOnAnyNumberOfThreadsAndBatches) {
  const AgeFileBuilder builder("pass phrase");
  for (const size_t size : kSizes) {
    const std::string plain = age_plaintext(size);
    const std::string file = builder.file(plain);
    for (const unsigned threads : {1U, 4U}) {
      for (const size_t batch : {size_t{1}, size_t{2}, age::kChunksPerBatch}) {
        const AgeOutput opened = age_open(file, "pass phrase", cheap_age_options(threads, batch));
        ASSERT_EQ(opened.result.outcome, PassOutcome::kDone)
            << size << " " << threads << " " << batch;
        EXPECT_TRUE(opened.output == plain) << size << " " << threads << " " << batch;
        EXPECT_EQ(opened.result.bytes, size);
      }
    }
  }
}

// One file that must not open: `what` names the case in a failure message, and `status` is the
// outcome wanted. The header test also chooses the passphrase by `status`.
struct Refusal {
  const char* what;
  std::string file;
  PassOutcome status;
};

// Builds the headers that must be refused. Most are followed by the same sound payload, so that
// the refusal has to come from the header.
std::vector<Refusal> header_refusals(const AgeFileBuilder& b) {
  const std::string payload = b.payload("secret");
  const std::string salt = b.salt_text();
  const auto body = b.wrapped_key();
  const auto with_stanzas = [&](const std::string& stanzas) { return b.header(stanzas) + payload; };
  // Varies the arguments alone; the body stays the rightly wrapped key.
  const auto scrypt_args = [&](const std::string& args) {
    return with_stanzas(AgeFileBuilder::stanza(args, body));
  };
  // The body must be exactly 32 bytes, so one copy is a byte longer and the other a byte shorter.
  std::vector<uint8_t> long_body = body, short_body = body;
  long_body.push_back(0);
  short_body.pop_back();
  const std::vector<uint8_t> salt15(16 + 0, 0);
  std::string good = b.file("secret");
  std::string changed_mac = good;
  // The mark is 5 characters long, so + 6 is the second character of the MAC. All its bits count,
  // unlike those of the last character, so the change cannot fall on unused ones.
  changed_mac[good.find("\n--- ") + 6] ^= 1;
  // Replaced in the finished text of the header, after its MAC was made.
  std::string padded_salt = b.header();
  padded_salt.replace(padded_salt.find(salt), salt.size(), salt + "==");
  std::string non_canonical = good;
  // The salt's last character carries 4 unused bits: 'w' (48) -> 'x' (49) sets one.
  non_canonical[non_canonical.find(salt) + salt.size() - 1] = 'x';
  // The outcomes keep different causes apart. A well-formed work factor that is too high is a
  // refused cost, even 99999999999999999999, which no 64-bit integer holds; a malformed one is
  // damage. Another kind of stanza alone means a file not meant for a passphrase, but beside a
  // scrypt stanza it is damage, since scrypt must stand alone. An unknown version is no sealed
  // file, while a known one with a stray CR is a damaged one.
  return {
      {"a wrong passphrase", good, PassOutcome::kWrongSequence},
      {"work factor 0", scrypt_args("scrypt " + salt + " 0"), PassOutcome::kDamaged},
      {"work factor 23", scrypt_args("scrypt " + salt + " 23"), PassOutcome::kCostRefused},
      {"work factor far too high", scrypt_args("scrypt " + salt + " 99999999999999999999"),
       PassOutcome::kCostRefused},
      {"work factor with a leading zero", scrypt_args("scrypt " + salt + " 010"),
       PassOutcome::kDamaged},
      {"work factor in hex", scrypt_args("scrypt " + salt + " 0xa"), PassOutcome::kDamaged},
      {"work factor with a sign", scrypt_args("scrypt " + salt + " +10"), PassOutcome::kDamaged},
      {"work factor missing", scrypt_args("scrypt " + salt), PassOutcome::kDamaged},
      {"a fourth argument", scrypt_args("scrypt " + salt + " 10 x"), PassOutcome::kDamaged},
      {"salt of 15 bytes",
       scrypt_args("scrypt " + age::base64::encode_unpadded(std::vector<uint8_t>(15, 7)) + " 10"),
       PassOutcome::kDamaged},
      {"salt of 17 bytes",
       scrypt_args("scrypt " + age::base64::encode_unpadded(std::vector<uint8_t>(17, 7)) + " 10"),
       PassOutcome::kDamaged},
      {"padded salt", padded_salt + payload, PassOutcome::kDamaged},
      {"non-canonical salt", non_canonical, PassOutcome::kDamaged},
      {"body of 31 bytes",
       with_stanzas(AgeFileBuilder::stanza("scrypt " + salt + " 10", short_body)),
       PassOutcome::kDamaged},
      {"body of 33 bytes",
       with_stanzas(AgeFileBuilder::stanza("scrypt " + salt + " 10", long_body)),
       PassOutcome::kDamaged},
      {"two scrypt stanzas", with_stanzas(b.scrypt_stanza() + b.scrypt_stanza()),
       PassOutcome::kDamaged},
      {"scrypt beside another stanza",
       with_stanzas(AgeFileBuilder::stanza("X25519 abc", body) + b.scrypt_stanza()),
       PassOutcome::kDamaged},
      {"only another stanza", with_stanzas(AgeFileBuilder::stanza("X25519 abc", body)),
       PassOutcome::kNotForSequence},
      {"no stanza at all", with_stanzas(""), PassOutcome::kDamaged},
      {"an empty argument", with_stanzas(AgeFileBuilder::stanza("scrypt  " + salt + " 10", body)),
       PassOutcome::kDamaged},
      {"unknown version", b.header(b.scrypt_stanza(), "age-encryption.org/v2") + payload,
       PassOutcome::kNotSealed},
      {"version line with CR", b.header(b.scrypt_stanza(), "age-encryption.org/v1\r") + payload,
       PassOutcome::kDamaged},
      {"MAC changed", changed_mac, PassOutcome::kDamaged},
      {"MAC line without its blank",
       [&] {
         std::string f = good;
         // Index 4 of "\n--- " is the blank; the MAC then follows the dashes directly.
         f.erase(good.find("\n--- ") + 4, 1);
         return f;
       }(),
       PassOutcome::kDamaged},
      {"header cut", good.substr(0, good.find("\n--- ") + 10), PassOutcome::kDamaged},
      {"cut inside the first line", std::string("age-encryption.org/v"), PassOutcome::kDamaged},
      {"nothing after the header", b.header(), PassOutcome::kDamaged},
      {"payload nonce cut", b.header() + b.nonce().substr(0, 15), PassOutcome::kDamaged},
  };
}

TEST(AgeOpening, RefusesEveryBrokenHeaderBeforeTouchingTheDestination) {
  const AgeFileBuilder builder("right");
  for (const Refusal& r : header_refusals(builder)) {
    // A wrong passphrase is typed only in the case that expects one. Everywhere else it is the
    // right one, so it cannot be the cause of the refusal.
    const AgeOutput opened =
        age_open(r.file, r.status == PassOutcome::kWrongSequence ? "wrong" : "right");
    EXPECT_EQ(opened.result.outcome, r.status) << r.what;
    // Stronger than an empty output: the destination was not even opened, so an existing file
    // there would be left as it was.
    EXPECT_FALSE(opened.output_opened) << r.what;
  }
}

// Builds payloads that must be refused behind a sound header. A chunk is made from its text, its
// number and whether it is the last.
std::vector<Refusal> payload_refusals(const AgeFileBuilder& b) {
  const std::string full(65536, 'a');
  const std::string h = b.header() + b.nonce();
  // Two full chunks and a last one of 10 bytes.
  const std::string three = b.file(age_plaintext(2 * 65536 + 10));
  // The first chunk begins after the header and the 16-byte nonce; the byte before it is the
  // nonce's last.
  const size_t payload_at = b.header().size() + 16;
  // Flips a single bit in a copy; the offset counts from the start of the file.
  const auto flipped = [&](size_t at) {
    std::string f = three;
    f[at] ^= 0x40;
    return f;
  };
  // A full chunk takes 65536 bytes of data and a 16-byte tag, 65552 together. So chunk1 + 65535 is
  // the middle chunk's last data byte, and chunk2 + 3 lies among the last chunk's 10.
  const size_t chunk1 = payload_at + 65552;
  const size_t chunk2 = payload_at + 2 * 65552;
  // Number and last flag are bound into each chunk. A cut at chunk2 leaves two sound chunks,
  // neither flagged as last, and is refused for that; swapped chunks fail by their numbers. An
  // empty last chunk is allowed only when the whole payload is empty, so that a plaintext has one
  // form.
  return {
      {"a byte of the first chunk", flipped(payload_at + 5), PassOutcome::kDamaged},
      {"a byte of the middle chunk", flipped(chunk1 + 65535), PassOutcome::kDamaged},
      {"a byte of the last chunk", flipped(chunk2 + 3), PassOutcome::kDamaged},
      {"a byte of the last tag", flipped(three.size() - 1), PassOutcome::kDamaged},
      {"the payload nonce", flipped(payload_at - 1), PassOutcome::kDamaged},
      {"cut at a chunk boundary", three.substr(0, chunk2), PassOutcome::kDamaged},
      {"cut inside a chunk", three.substr(0, chunk1 + 1000), PassOutcome::kDamaged},
      {"cut inside the last tag", three.substr(0, three.size() - 1), PassOutcome::kDamaged},
      {"no chunk at all", h, PassOutcome::kDamaged},
      {"a last chunk missing", h + b.chunk(full, 0, false), PassOutcome::kDamaged},
      {"an empty last chunk after a full one", h + b.chunk(full, 0, false) + b.chunk("", 1, true),
       PassOutcome::kDamaged},
      {"a chunk after the last", h + b.chunk(full, 0, true) + b.chunk("x", 1, true),
       PassOutcome::kDamaged},
      {"a short chunk not flagged last", h + b.chunk("x", 0, false), PassOutcome::kDamaged},
      {"chunks swapped",
       h + b.chunk(full, 1, false) + b.chunk(full, 0, false) + b.chunk("z", 2, true),
       PassOutcome::kDamaged},
      {"trailing bytes", three + "x", PassOutcome::kDamaged},
      {"trailing bytes after an empty payload", b.file("") + "x", PassOutcome::kDamaged},
  };
}

TEST(AgeOpening, RefusesEveryBrokenPayloadAndWritesNoUnverifiedByte) {
  const AgeFileBuilder builder("right");
  for (const unsigned threads : {1U, 4U}) {
    // With one chunk to a batch, sound chunks before the damage may already be written when it is
    // found; a large batch can hold the whole payload.
    for (const size_t batch : {size_t{1}, age::kChunksPerBatch}) {
      for (const Refusal& r : payload_refusals(builder)) {
        const AgeOutput opened = age_open(r.file, "right", cheap_age_options(threads, batch));
        EXPECT_EQ(opened.result.outcome, r.status) << r.what << " " << threads << " " << batch;
        // What was written is whole verified chunks of the plaintext, in order.
        EXPECT_EQ(opened.output.size() % 65536, 0U) << r.what;
        // The altered copies of `three` carry the patterned plaintext, the payloads put together
        // by hand start with a chunk of 'a'. An empty output is a start of both.
        EXPECT_TRUE(age_plaintext(2 * 65536 + 10).starts_with(opened.output) ||
                    std::string(65536, 'a').starts_with(opened.output))
            << r.what;
      }
    }
  }
}

// Every text is made from one sound file, so the armor alone decides. Strict means lines of 64
// characters with a shorter one allowed at the end, padding in place and exact labels; whitespace
// may stand before and after, but nothing else.
TEST(AgeArmor, OpensStrictArmorAndRefusesTheRest) {
  const AgeFileBuilder builder("right");
  // The size must give a file whose length is no multiple of 3, or the armor has no '=' and the
  // erase() below throws. Its last data line must also be shorter than 64 characters, for the case
  // of a line after the short one.
  const std::string plain = age_plaintext(70000);
  const std::string file = builder.file(plain);
  const std::string good = age_armored(file);
  struct Case {
    const char* what;
    std::string text;
    bool opens;
  };
  std::string unpadded = good;
  // Removes the padding and keeps the line end: the - 1 steps back over the one before the end
  // label.
  unpadded.erase(unpadded.find('='), unpadded.find(age::kArmorEnd) - 1 - unpadded.find('='));
  std::string lower = good;
  lower.replace(0, age::kArmorBegin.size(), "-----BEGIN age encrypted file-----");
  std::string blank_inside = good;
  // Past the label and its line end, then past the first 64 characters and theirs: the blank line
  // lands between the first and second data lines.
  blank_inside.insert(age::kArmorBegin.size() + 1 + 65, "\n");
  std::string data_after_short = good;
  // "AAAA" is a valid group by itself, so its place after a short line is all that is wrong.
  data_after_short.insert(data_after_short.find(age::kArmorEnd), "AAAA\n");
  const Case cases[] = {
      {"strict armor", good, true},
      {"CRLF line ends", age_armored(file, "\r\n"), true},
      {"whitespace around", " \t\r\n" + good + "\n \n", true},
      {"no line end after the last line", good.substr(0, good.size() - 1), true},
      {"lines of 76", age_armored(file, "\n", 76), false},
      {"lines of 60", age_armored(file, "\n", 60), false},
      {"padding left out", unpadded, false},
      {"garbage before", "x" + good, false},
      {"garbage after", good + "x", false},
      {"a header line",
       std::string(age::kArmorBegin) + "\nVersion: 1\n" + good.substr(age::kArmorBegin.size() + 1),
       false},
      {"a blank line inside", blank_inside, false},
      {"a data line after the short one", data_after_short, false},
      {"lower case label", lower, false},
      {"no end line", good.substr(0, good.find(age::kArmorEnd)), false},
      {"the end line cut", good.substr(0, good.size() - 5), false},
  };
  for (const Case& c : cases) {
    // The last argument has the input read as armor.
    const AgeOutput opened = age_open(c.text, "right", cheap_age_options(2), true);
    EXPECT_EQ(opened.result.outcome, c.opens ? PassOutcome::kDone : PassOutcome::kDamaged)
        << c.what;
    if (c.opens) {
      EXPECT_TRUE(opened.output == plain) << c.what;
    }
  }
}

TEST(AgePassphrase, ANulByteIsRefusedBeforeAnythingElse) {
  // The length is given because the literal would otherwise end at the NUL and make "a".
  const std::string nul("a\0b", 3);
  EXPECT_EQ(age_seal("x", nul).result.outcome, PassOutcome::kSequenceHasNul);
  EXPECT_FALSE(age_seal("x", nul).output_opened);
  // Sealed with "a", which is what the passphrase would become if it were cut at the NUL: such a
  // cut would open the file and show up here.
  EXPECT_EQ(age_open(AgeFileBuilder("a").file("x"), nul).result.outcome,
            PassOutcome::kSequenceHasNul);
}

TEST(AgePassphrase, TheBytesAreTakenAsGiven) {
  // The same two letters take different bytes in the two encodings: ü is C3 BC here and 81 in
  // CP437, ß is C3 9F here and E1 there. Nothing converts between them, so whoever calls must
  // settle the encoding first.
  const std::string utf8 = "gr\xc3\xbc\xc3\x9f dich";  // "grüß dich"
  const AgeOutput sealed = age_seal("text", utf8);
  EXPECT_EQ(age_open(sealed.output, utf8).output, "text");
  EXPECT_EQ(age_open(sealed.output, "gr\x81\xe1 dich").result.outcome, PassOutcome::kWrongSequence)
      << "the CP437 bytes of the same text are another passphrase";
  // An empty passphrase is a passphrase like any other, in both directions.
  EXPECT_EQ(age_open(age_seal("text", "").output, "").output, "text") << "an empty one";
}

}  // namespace
}  // namespace quindora::testing
