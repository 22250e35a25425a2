#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzzer for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

echo "== normal build"
run_suite build -DQUINDORA_TESTS=ON -DQUINDORA_BENCH=ON
echo "== sanitizer build"
run_suite build-asan -DQUINDORA_SANITIZE=ON -DQUINDORA_TESTS=ON -DQUINDORA_BENCH=OFF
if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzzers"
  scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
fi
