#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build under Wine (when mingw-w64 and Wine are
# installed), and each fuzzer for a short, bounded time (FUZZ_SECONDS).
# Every stage runs whatever the one before found. The last line is the verdict, "N passed,
# N failed", counting each test of both builds and each fuzzer run (a stage that does not
# build counts as one failure); the status is 1 when anything failed.
set -uo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc)}  # JOBS=8 ./test.sh shares the machine
passed=0
failed=0

# Adds a stage's figures to the verdict and says them: count NAME PASSED FAILED [NOTE]
count() {
  passed=$((passed + $2))
  failed=$((failed + $3))
  echo "== $1: $2 passed, $3 failed${4:+ ($4)}"
}

verdict() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# Builds in DIR with the given options and runs its tests; the build's output is shown only
# when it fails.
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name: building in $dir"
  if ! { cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j"$jobs"; } >"$dir/build.log" 2>&1; then
    tail -n 40 "$dir/build.log"
    count "$name" 0 1 "it did not build; see $dir/build.log"
    return
  fi
  run_tests "$name" "$dir"
}

# Runs the tests built in DIR and counts them as stage NAME; further arguments go to ctest.
run_tests() {
  local name=$1 dir=$2
  shift 2
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$dir/ctest.log"
  # ctest ends with a line such as "100% tests passed, 0 tests failed out of N".
  local summary total lost skipped
  summary=$(grep -E '^ *[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$dir/ctest.log")
  if [ -z "$summary" ]; then
    count "$name" 0 1 "ctest gave no summary"
    return
  fi
  read -r lost total <<<"$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$summary")"
  skipped=$(grep -c '(Skipped)$' "$dir/ctest.log")
  count "$name" $((total - lost)) "$lost" "$skipped of the passed skipped"
}

if ! scripts/deps.sh; then
  count "packages" 0 1 "see above"
  verdict
fi
mkdir -p build build-asan build-fuzz
run_suite "normal build" build -DBUILD_TESTING=ON -DQUINDORA_BENCH=ON
run_suite "sanitizer build" build-asan -DQUINDORA_SANITIZE=ON -DBUILD_TESTING=ON \
  -DQUINDORA_BENCH=OFF
# The post-quantum keys need a libcrypto with ML-KEM, which Debian 12's lacks: a build of
# their own links libcrypto 3.5 built from Debian 13's sources (once for build-pq), and
# runs the tests labelled post_quantum. The normal build checks the refusals.
echo "== post-quantum build: building in build-pq"
mkdir -p build-pq
if ! { cmake -S . -B build-pq -DQUINDORA_OPENSSL=bundled -DBUILD_TESTING=ON -DQUINDORA_BENCH=OFF &&
  cmake --build build-pq -j"$jobs" --target quindora post_quantum_tests; } >build-pq/build.log 2>&1; then
  tail -n 40 build-pq/build.log
  count "post-quantum build" 0 1 "it did not build; see build-pq/build.log"
else
  run_tests "post-quantum build" build-pq -L post_quantum
fi
# The Windows program, cross-built with mingw-w64 and tested under Wine when both are
# there: the portable test programs through CTest's emulator, then the program itself
# beside the Linux build's.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  echo "== Windows build: building in build-windows"
  mkdir -p build-windows
  if ! JOBS=$jobs scripts/windows.sh --tests >build-windows/build.log 2>&1; then
    tail -n 40 build-windows/build.log
    count "Windows build" 0 1 "it did not build; see build-windows/build.log"
  else
    run_tests "Windows build" build-windows
    echo "== Windows program under Wine"
    tests/windows/program_test.sh build-windows build 2>&1 | tee build-windows/program.log
    figures=$(tail -n 1 build-windows/program.log | sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p')
    if [ -n "$figures" ]; then
      read -r ran lost <<<"$figures"
      count "Windows program" "$ran" "$lost"
    else
      count "Windows program" 0 1 "its tests did not run; see build-windows/program.log"
    fi
  fi
fi
if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzzers"
  scripts/fuzz.sh "${FUZZ_SECONDS:-20}" 2>&1 | tee build-fuzz/fuzz.log
  # fuzz.sh ends with its own "N passed, N failed".
  figures=$(tail -n 1 build-fuzz/fuzz.log | sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p')
  if [ -n "$figures" ]; then
    read -r ran lost <<<"$figures"
    count "fuzzers" "$ran" "$lost"
  else
    count "fuzzers" 0 1 "they did not build; see build-fuzz/fuzz.log"
  fi
fi
verdict
