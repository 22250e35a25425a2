// One sealed pass for the benchmark script, without the screen: seals or opens SOURCE into
// DESTINATION and prints the time of the key derivation and of the payload apart.
//   sealed_pass seal|open SOURCE DESTINATION SEQUENCE [--cheap-key] [--threads N]
// --cheap-key seals with the cheapest key derivation (for measuring memory without it).
// Prints "key_seconds=K payload_seconds=P bytes=B"; exits 0 when the pass succeeded.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cipher/sealed/sealed_stream.h"
#include "support/sealed_writer.h"

namespace sealed = quindora::sealed;

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: sealed_pass seal|open SOURCE DESTINATION SEQUENCE [--cheap-key] "
                 "[--threads N]\n");
    return 2;
  }
  const bool sealing = std::string_view(argv[1]) == "seal";
  sealed::Options options;
  for (int i = 5; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--cheap-key") options.cost = sealed::kMinCost;
    if (std::string_view(argv[i]) == "--threads" && i + 1 < argc)
      options.threads = static_cast<unsigned>(std::atoi(argv[++i]));
  }
  const int in = open(argv[2], O_RDONLY | O_CLOEXEC);
  const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) {
    std::perror("open");
    return 2;
  }
  const std::string_view sequence(argv[4]);
  const std::span<const uint8_t> key(reinterpret_cast<const uint8_t*>(sequence.data()),
                                     sequence.size());
  const auto start = std::chrono::steady_clock::now();
  const quindora::StreamResult result = sealing ? sealed::seal_stream(in, out, key, options)
                                      : sealed::open_stream(in, out, key, options);
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - start;
  const std::chrono::duration<double> key_time = result.key_derivation;
  close(in);
  if (close(out) != 0 || result.outcome != quindora::PassOutcome::kDone) {
    std::fprintf(stderr, "sealed_pass: failed (status %d, %s)\n", static_cast<int>(result.outcome),
                 std::strerror(result.error));
    return 1;
  }
  std::printf("key_seconds=%.6f payload_seconds=%.6f bytes=%llu\n", key_time.count(),
              (total - key_time).count(), static_cast<unsigned long long>(result.bytes));
  return 0;
}
