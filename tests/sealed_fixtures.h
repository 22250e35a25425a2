// Sealing and opening bytes in memory for the sealed-format tests: sources and destinations
// are memory files, the key derivation is as cheap as Argon2id allows, and the random bytes
// can be made to come out the same every time.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "cipher/sealed/format.h"
#include "cipher/sealed/sealed_stream.h"

namespace quindora {

// The outcome's name, in test failures.
inline std::ostream& operator<<(std::ostream& out, PassOutcome outcome) {
  constexpr const char* kNames[] = {"done",
                                    "empty sequence",
                                    "open source failed",
                                    "read failed",
                                    "same file",
                                    "terminal",
                                    "open destination failed",
                                    "write failed",
                                    "not durable",
                                    "seal failed",
                                    "open sealed failed",
                                    "wrong sequence",
                                    "damaged",
                                    "not sealed",
                                    "cost refused",
                                    "not for a sequence",
                                    "sequence has a NUL",
                                    "sealing refused by the library",
                                    "opening refused by the library",
                                    "looks sealed"};
  return out << kNames[static_cast<int>(outcome)];
}

}  // namespace quindora

namespace quindora::testing {

constexpr size_t kChunk = sealed::format::kChunkSize;
constexpr size_t kHeader = sealed::format::kHeaderSize;
constexpr size_t kSealedChunk = sealed::format::kSealedChunkSize;

inline std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A temporary file of its own holding `bytes`, positioned at `at`; removed at the end.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes = {}, size_t at = 0) {
    std::random_device entropy;
    path_ = (std::filesystem::temp_directory_path() /
             ("quindora-file-" + std::to_string(entropy()) + "-" + std::to_string(entropy())))
                .string();
    file_ = std::fopen(path_.c_str(), "w+b");
    if (file_ == nullptr) std::abort();
    fd_ = fileno(file_);
    size_t done = 0;
    while (done < bytes.size()) {
      const auto n = ::write(fd_, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    lseek(fd_, static_cast<off_t>(at), SEEK_SET);
  }
  ~MemoryFile() {
    std::fclose(file_);
    std::remove(path_.c_str());
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }

  // Everything in the file; its position stays where it was.
  std::string contents() const {
    const auto position = lseek(fd_, 0, SEEK_CUR);
    std::string out(static_cast<size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    lseek(fd_, 0, SEEK_SET);
    size_t done = 0;
    while (done < out.size()) {
      const auto n = ::read(fd_, out.data() + done, static_cast<unsigned>(out.size() - done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    lseek(fd_, position, SEEK_SET);
    return out;
  }

 private:
  std::string path_;
  std::FILE* file_;
  int fd_;
};

// Random bytes that are 0, 1, 2, ... from `first` on, in every call.
inline sealed::RandomSource counting_random(uint8_t first = 0) {
  return [next = first](uint8_t* bytes, size_t size) mutable {
    for (size_t i = 0; i < size; ++i) bytes[i] = next++;
  };
}

inline sealed::Options cheap_options(std::optional<unsigned> threads = std::nullopt) {
  sealed::Options options;
  options.cost = sealed::kMinCost;
  options.threads = threads;
  return options;
}

struct PassOutput {
  sealed::Result result;
  std::string output;
};

inline PassOutput seal_text(std::string_view plain, std::string_view sequence,
                            const sealed::Options& options = cheap_options()) {
  MemoryFile in(plain), out;
  const sealed::Result result = sealed::seal_stream(in.fd(), out.fd(), as_bytes(sequence), options);
  return {result, out.contents()};
}

inline PassOutput open_text(std::string_view sealed_bytes, std::string_view sequence,
                            const sealed::Options& options = cheap_options()) {
  MemoryFile in(sealed_bytes), out;
  const sealed::Result result = sealed::open_stream(in.fd(), out.fd(), as_bytes(sequence), options);
  return {result, out.contents()};
}

// The sealed size of `plain_size` bytes: the header, the bytes, and a tag per chunk.
inline size_t sealed_size(size_t plain_size) {
  const size_t chunks = plain_size == 0 ? 1 : (plain_size + kChunk - 1) / kChunk;
  return kHeader + plain_size + chunks * sealed::format::kTagSize;
}

}  // namespace quindora::testing
