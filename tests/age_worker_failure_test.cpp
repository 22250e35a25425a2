// Running out of memory inside a worker while an age file opens is said as that, not as a
// damaged file: the cipher contexts that a worker's batch makes are refused here, on the
// threads this test starts for the pass and on no other.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "support/age_files.h"

namespace {

thread_local bool refuse_contexts = false;
std::atomic<int> refused_in_workers{0};

}  // namespace

// Stands in for libcrypto's own, which it calls on every other thread.
extern "C" EVP_CIPHER_CTX* EVP_CIPHER_CTX_new() {
  if (refuse_contexts) {
    ++refused_in_workers;
    return nullptr;
  }
  using Real = EVP_CIPHER_CTX* (*)();
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "EVP_CIPHER_CTX_new"));
  return real();
}

namespace quindora::testing {
namespace {

TEST(AgeWorkerFailure, NoMemoryInAWorkerIsNoMemory) {
  const AgeFileBuilder builder("right");
  const std::string file = builder.file(age_plaintext(40 * age::kChunkSize));
  age::Options options = cheap_age_options(4, 1);
  options.start_thread = [](std::function<void()> body) {
    return std::thread([body = std::move(body)] {
      refuse_contexts = true;
      body();
    });
  };
  // The caller's thread may take every batch before a worker wakes: a few tries.
  for (int attempt = 0; attempt < 20 && refused_in_workers == 0; ++attempt) {
    const AgeOutput opened = age_open(file, "right", options);
    if (refused_in_workers == 0) continue;
    EXPECT_EQ(opened.result.outcome, PassOutcome::kOpenSealedFailed);
    EXPECT_EQ(opened.result.error, ENOMEM);
  }
  EXPECT_GT(refused_in_workers, 0) << "no worker took a batch";
}

}  // namespace
}  // namespace quindora::testing
