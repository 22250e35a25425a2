// One age pass for the benchmark script, without the screen: seals or opens SOURCE into
// DESTINATION with a passphrase and prints the time of scrypt and of the payload apart.
//   age_pass seal|open SOURCE DESTINATION PASSPHRASE [--work-factor N] [--threads N]
//            [--batch CHUNKS]
// Prints "key_seconds=K payload_seconds=P bytes=B"; exits 0 when the pass succeeded.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cipher/age/age_stream.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"

namespace age = quindora::age;

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: age_pass seal|open SOURCE DESTINATION PASSPHRASE [--work-factor N] "
                 "[--threads N] [--batch CHUNKS]\n");
    return 2;
  }
  const bool sealing = std::string_view(argv[1]) == "seal";
  age::Options options;
  for (int i = 5; i + 1 < argc; ++i) {
    const std::string_view option(argv[i]);
    const auto value = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (option == "--work-factor") options.work_factor = value;
    if (option == "--threads") options.threads = value;
    if (option == "--batch") options.chunks_per_batch = value;
  }
  const int in = open(argv[2], O_RDONLY | O_CLOEXEC);
  const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) {
    std::perror("open");
    return 2;
  }
  const std::string_view passphrase(argv[4]);
  const std::span<const uint8_t> key(reinterpret_cast<const uint8_t*>(passphrase.data()),
                                     passphrase.size());
  quindora::PassSource source(in);
  quindora::DescriptorSink output(out);
  const auto start = std::chrono::steady_clock::now();
  const age::Result result = sealing ? age::seal_stream(source, output, key, options)
                                     : age::open_stream(source, false, output, key, options);
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - start;
  const std::chrono::duration<double> key_time = result.key_derivation;
  close(in);
  if (close(out) != 0 || result.outcome != quindora::PassOutcome::kDone) {
    std::fprintf(stderr, "age_pass: failed (outcome %d, %s)\n", static_cast<int>(result.outcome),
                 std::strerror(result.error));
    return 1;
  }
  std::printf("key_seconds=%.6f payload_seconds=%.6f bytes=%llu\n", key_time.count(),
              (total - key_time).count(), static_cast<unsigned long long>(result.bytes));
  return 0;
}
