// Opens fuzzed bytes as an age file, binary or armored (the first byte chooses), with the
// passphrase "fuzz" and cheap work factors only. Whatever comes, nothing but whole verified
// chunks may reach the output, and a file that opens has its last chunk's shape.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "cipher/age/age_stream.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"

namespace {

int memory_file(const uint8_t* data, size_t size) {
  const int fd = memfd_create("age-fuzz", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool armored = (data[0] & 1) != 0;
  const int in = memory_file(data + 1, size - 1);
  const int out = memfd_create("age-fuzz-out", MFD_CLOEXEC);
  quindora::age::Options options;
  options.max_work_factor = 4;  // a fuzzer's second is worth more than scrypt's
  options.threads = 2;
  options.chunks_per_batch = 2;
  const std::string passphrase = "fuzz";
  quindora::PassSource source(in);
  quindora::DescriptorSink sink(out);
  const auto result = quindora::age::open_stream(
      source, armored, sink,
      {reinterpret_cast<const uint8_t*>(passphrase.data()), passphrase.size()}, options);
  const off_t written = lseek(out, 0, SEEK_END);
  if (written < 0 || static_cast<uint64_t>(written) != result.bytes) std::abort();
  if (result.outcome != quindora::PassOutcome::kDone &&
      written % static_cast<off_t>(quindora::age::kChunkSize) != 0)
    std::abort();  // a refused file wrote part of a chunk
  ::close(in);
  ::close(out);
  return 0;
}
