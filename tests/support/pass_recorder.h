// A file pass run from a test: the observer records its calls, the steps by name and the
// progress by its bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cipher/file_pass.h"

namespace quindora::testing {

struct PassRecorder : PassObserver {
  std::vector<std::string> calls;
  void on_opening_source() override { calls.push_back("source"); }
  void on_opening_destination() override { calls.push_back("destination"); }
  void on_processing() override { calls.push_back("processing"); }
  void on_progress(uint64_t bytes) override { calls.push_back(std::to_string(bytes)); }
};

// One pass; `recorder`, when given, hears its calls.
inline PassResult pass(const std::string& in, const std::string& out, std::string_view sequence,
                       Direction direction = Direction::kEncrypt,
                       PassRecorder* recorder = nullptr) {
  PassRecorder ignored;
  return run_file_pass(PassRequest{in, out, direction, sequence},
                       recorder != nullptr ? *recorder : ignored);
}

}  // namespace quindora::testing
