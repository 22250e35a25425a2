// age v1 passphrase files built piece by piece from the format's rules, for the tests that
// open good files and refuse broken ones: a fixed file key, salt and payload nonce (the
// bytes 0, 1, 2, ... that counting_random gives), any stanzas, any chunks.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/age/age_stream.h"
#include "cipher/age/armor.h"
#include "cipher/age/base64.h"
#include "cipher/age/header.h"
#include "cipher/age/primitives.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"
#include "sealed_fixtures.h"  // the outcomes' names

namespace quindora::testing {

inline std::span<const uint8_t> age_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Random bytes that are 0, 1, 2, ... in every call after the other: the file key is 0 to 15,
// the salt 16 to 31, the payload nonce 32 to 47.
inline age::RandomSource age_counting_random() {
  return [next = uint8_t{0}](uint8_t* bytes, size_t size) mutable {
    for (size_t i = 0; i < size; ++i) bytes[i] = next++;
  };
}

// A work factor that keeps scrypt cheap in tests (1 MiB).
constexpr unsigned kTestWorkFactor = 10;

inline age::Options cheap_age_options(unsigned threads = 1, size_t batch = age::kChunksPerBatch) {
  age::Options options;
  options.work_factor = kTestWorkFactor;
  options.threads = threads;
  options.chunks_per_batch = batch;
  return options;
}

class AgeFileBuilder {
 public:
  explicit AgeFileBuilder(std::string passphrase, unsigned work_factor = kTestWorkFactor)
      : passphrase_(std::move(passphrase)), work_factor_(work_factor) {
    for (uint8_t i = 0; i < 16; ++i) {
      file_key_[i] = i;
      salt_[i] = static_cast<uint8_t>(16 + i);
      nonce_[i] = static_cast<uint8_t>(32 + i);
    }
  }

  std::string salt_text() const { return age::base64::encode_unpadded(salt_); }

  // The scrypt stanza's 32-byte body: the file key wrapped under the passphrase's key, for
  // `salt` (default: the file's).
  std::vector<uint8_t> wrapped_key(std::span<const uint8_t> salt = {}) const {
    if (salt.empty()) salt = salt_;
    std::vector<uint8_t> labelled(age_bytes("age-encryption.org/v1/scrypt").begin(),
                                  age_bytes("age-encryption.org/v1/scrypt").end());
    labelled.insert(labelled.end(), salt.begin(), salt.end());
    age::Key wrap{};
    if (!age::scrypt(age_bytes(passphrase_), labelled, work_factor_, wrap)) std::abort();
    std::vector<uint8_t> body(file_key_.begin(), file_key_.end());
    body.resize(body.size() + age::kTagSize);
    age::Aead(wrap).seal(body.data(), 16, age::AeadNonce{});
    return body;
  }

  // A stanza: "-> " and the arguments, then the body in lines of 64 characters.
  static std::string stanza(const std::string& arguments, std::span<const uint8_t> body) {
    std::string text = "-> " + arguments + "\n";
    const std::string encoded = age::base64::encode_unpadded(body);
    size_t at = 0;
    for (; encoded.size() - at >= 64; at += 64) text += encoded.substr(at, 64) + "\n";
    return text + encoded.substr(at) + "\n";
  }

  std::string scrypt_stanza() const {
    return stanza("scrypt " + salt_text() + " " + std::to_string(work_factor_), wrapped_key());
  }

  // The whole header for these stanzas (and this first line), with its MAC.
  std::string header(const std::string& stanzas,
                     const std::string& first_line = "age-encryption.org/v1") const {
    const std::string text = first_line + "\n" + stanzas + "---";
    age::Key header_key{};
    age::hkdf_sha256(file_key_, {}, "header", header_key);
    return text + " " +
           age::base64::encode_unpadded(age::hmac_sha256(header_key, age_bytes(text))) + "\n";
  }
  std::string header() const { return header(scrypt_stanza()); }

  std::string nonce() const { return {nonce_.begin(), nonce_.end()}; }

  // One chunk sealed under the payload key, with its counter and last flag.
  std::string chunk(std::string_view plain, uint64_t counter, bool last) const {
    age::Key payload_key{};
    age::hkdf_sha256(file_key_, nonce_, "payload", payload_key);
    std::string sealed(plain);
    sealed.resize(plain.size() + age::kTagSize);
    age::AeadNonce chunk_nonce{};
    for (int i = 0; i < 8; ++i) chunk_nonce[10 - i] = static_cast<uint8_t>(counter >> (8 * i));
    chunk_nonce[11] = last ? 1 : 0;
    age::Aead(payload_key)
        .seal(reinterpret_cast<uint8_t*>(sealed.data()), plain.size(), chunk_nonce);
    return sealed;
  }

  // The payload of `plain` as the format cuts it: 64 KiB chunks, the last flagged.
  std::string payload(std::string_view plain) const {
    std::string out = nonce();
    uint64_t counter = 0;
    do {
      const std::string_view piece = plain.substr(0, age::kChunkSize);
      plain.remove_prefix(piece.size());
      out += chunk(piece, counter++, plain.empty());
    } while (!plain.empty());
    return out;
  }

  std::string file(std::string_view plain) const { return header() + payload(plain); }

 private:
  std::string passphrase_;
  unsigned work_factor_;
  std::array<uint8_t, 16> file_key_{};
  std::array<uint8_t, 16> salt_{};
  std::array<uint8_t, 16> nonce_{};
};

// A file in memory holding `bytes`.
class AgeMemoryFile {
 public:
  explicit AgeMemoryFile(std::string_view bytes = {}) : fd_(memfd_create("age-test", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    lseek(fd_, 0, SEEK_SET);
  }
  ~AgeMemoryFile() { ::close(fd_); }
  AgeMemoryFile(const AgeMemoryFile&) = delete;
  AgeMemoryFile& operator=(const AgeMemoryFile&) = delete;
  int fd() const { return fd_; }
  std::string contents() const {
    std::string out(static_cast<size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    if (pread(fd_, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) std::abort();
    return out;
  }

 private:
  int fd_;
};

struct AgeOutput {
  age::Result result;
  std::string output;
  bool output_opened = false;  // the engine wrote to the destination
};

// Writes to a descriptor and tells whether anything was written. With `start_last` it
// takes its start last, as a destination file does (a memory file can be written at any
// offset), else it is written in order, as a pipe.
class WatchedSink : public Sink {
 public:
  WatchedSink(int fd, bool& written, bool start_last = false)
      : fd_(fd), out_(fd), written_(written), start_last_(start_last) {}
  bool write(const uint8_t* data, size_t size) override {
    written_ = true;
    return out_.write(data, size);
  }
  bool reserve_start(size_t size) override {
    if (!start_last_) return false;
    reserved_ = size;
    return lseek(fd_, static_cast<off_t>(size), SEEK_SET) >= 0;
  }
  bool write_start(const uint8_t* data, size_t size) override {
    return size == reserved_ && pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size);
  }

 private:
  int fd_;
  DescriptorSink out_;
  bool& written_;
  bool start_last_;
  size_t reserved_ = 0;
};

inline AgeOutput age_seal(std::string_view plain, std::string_view passphrase,
                          age::Options options = cheap_age_options(), bool start_last = false) {
  AgeMemoryFile in(plain), out;
  AgeOutput done;
  PassSource source(in.fd());
  WatchedSink sink(out.fd(), done.output_opened, start_last);
  done.result = age::seal_stream(source, sink, age_bytes(passphrase), options);
  done.output = out.contents();
  return done;
}

inline AgeOutput age_open(std::string_view file, std::string_view passphrase,
                          age::Options options = cheap_age_options(), bool armored = false) {
  AgeMemoryFile in(file), out;
  AgeOutput done;
  PassSource source(in.fd());
  WatchedSink sink(out.fd(), done.output_opened);
  done.result = age::open_stream(source, armored, sink, age_bytes(passphrase), options);
  done.output = out.contents();
  return done;
}

// The armor of `file`: the first and last lines, lines of 64, line ends `eol`.
inline std::string age_armored(std::string_view file, std::string_view eol = "\n",
                               size_t columns = 64) {
  std::string b64 = age::base64::encode_unpadded(age_bytes(file));
  while (b64.size() % 4 != 0) b64 += '=';
  std::string text = std::string(age::kArmorBegin) + std::string(eol);
  for (size_t at = 0; at < b64.size(); at += columns)
    text += b64.substr(at, columns) + std::string(eol);
  return text + std::string(age::kArmorEnd) + std::string(eol);
}

// Bytes that differ from one position to the next, so a moved or lost chunk shows.
inline std::string age_plaintext(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 65536) & 0xFF);
  return text;
}

}  // namespace quindora::testing
