#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build under Wine (when mingw-w64 and Wine are
# installed), and each fuzzer for a short, bounded time (FUZZ_SECONDS).
# Every stage runs whatever the one before found. Before the verdict comes the list of the
# tests that were skipped, each with the reason it gave (a skip without one counts as a
# failure). The last line is the verdict, "N passed, N failed", counting each test of the
# builds and each fuzzer run (a stage that does not build counts as one failure); the status
# is 1 when anything failed.
set -uo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc)}  # JOBS=8 ./test.sh shares the machine
export JOBS=$jobs       # and so do the scripts and the nested builds that tests run
passed=0
failed=0
skips=()  # "STAGE: TEST: REASON", one for each skipped test

# Adds a stage's figures to the verdict and says them: count NAME PASSED FAILED [NOTE]
count() {
  passed=$((passed + $2))
  failed=$((failed + $3))
  echo "== $1: $2 passed, $3 failed${4:+ ($4)}"
}

verdict() {
  if [ ${#skips[@]} -gt 0 ]; then
    echo "== skipped, and why:"
    printf '  %s\n' "${skips[@]}"
  fi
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

# Prints "TEST<tab>REASON" for each test that the JUnit report FILE of ctest marks as not
# run and whose output shows GoogleTest's skip, which prints the reason on the lines after
# "FILE:LINE: Skipped".
skipped_tests() {
  awk '
    function text(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    { sub(/\r$/, "") }  # a Windows program ends its lines with CR LF
    /<testcase / {
      name = $0
      sub(/.*<testcase name="/, "", name)
      sub(/" classname=.*/, "", name)
      sub(/  # GetParam\(\) = .*/, "", name)  # the value, which the name ends with already
      skipped = ($0 ~ /status="notrun"/)
      reason = ""
      within = 0
      shown = 0
      next
    }
    !skipped { next }
    /: Skipped$/ { within = 1; next }
    /^\[  SKIPPED \]/ { within = 0; shown = 1; next }
    within && NF { reason = reason (reason == "" ? "" : " ") $0; next }
    /<\/testcase>/ {
      if (shown) print text(name) "\t" text(reason)
      skipped = 0
    }
  ' "$1"
}

# Runs the tests built in DIR and counts them as stage NAME; further arguments go to ctest.
run_tests() {
  local name=$1 dir=$2
  shift 2
  rm -f "$dir/ctest.xml"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --output-junit "$PWD/$dir/ctest.xml" \
    --test-output-size-passed 65536 "$@" 2>&1 | tee "$dir/ctest.log"
  # ctest ends with a line such as "100% tests passed, 0 tests failed out of N".
  local summary total lost skipped
  summary=$(grep -E '^ *[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$dir/ctest.log")
  if [ -z "$summary" ]; then
    count "$name" 0 1 "ctest gave no summary"
    return
  fi
  read -r lost total <<<"$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$summary")"
  skipped=$(grep -c '(Skipped)$' "$dir/ctest.log")
  local test reason silent=0
  while IFS=$'\t' read -r test reason; do
    if [ -z "$reason" ]; then
      reason="no reason given: a skip must say why (GTEST_SKIP() << \"...\")"
      silent=$((silent + 1))
    fi
    skips+=("$name: $test: $reason")
  done < <([ -f "$dir/ctest.xml" ] && skipped_tests "$dir/ctest.xml")
  count "$name" $((total - lost - silent)) $((lost + silent)) "$skipped of the passed skipped"
}

if ! scripts/deps.sh; then
  count "packages" 0 1 "see above"
  verdict
fi
# The Windows program, cross-built with mingw-w64 and tested under Wine when both are
# there: the portable test programs through CTest's emulator, then the program itself
# beside the Linux build's. Where it runs, the Linux builds leave out their own compile of
# src/ with mingw-w64, which stands in for it elsewhere.
windows=OFF
command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null && windows=ON
mingw_check=ON
[ "$windows" = ON ] && mingw_check=OFF
mkdir -p build build-asan build-fuzz
run_suite "normal build" build -DBUILD_TESTING=ON -DQUINDORA_BENCH=ON \
  -DQUINDORA_MINGW_COMPILE_CHECK=$mingw_check
run_suite "sanitizer build" build-asan -DQUINDORA_SANITIZE=ON -DBUILD_TESTING=ON \
  -DQUINDORA_BENCH=OFF -DQUINDORA_MINGW_COMPILE_CHECK=$mingw_check
# The post-quantum keys need a libcrypto with ML-KEM, which Debian 12's lacks: a build of
# their own links libcrypto 3.5 built from Debian 13's sources (once for build-pq), and
# runs the tests labelled post_quantum. The normal build checks the refusals.
echo "== post-quantum build: building in build-pq"
mkdir -p build-pq
if ! { cmake -S . -B build-pq -DQUINDORA_OPENSSL=bundled -DBUILD_TESTING=ON -DQUINDORA_BENCH=OFF \
  -DQUINDORA_MINGW_COMPILE_CHECK=OFF &&
  cmake --build build-pq -j"$jobs" --target quindora post_quantum_tests; } >build-pq/build.log 2>&1; then
  tail -n 40 build-pq/build.log
  count "post-quantum build" 0 1 "it did not build; see build-pq/build.log"
else
  run_tests "post-quantum build" build-pq -L post_quantum
fi
if [ "$windows" = ON ]; then
  echo "== Windows build: building in build-windows"
  mkdir -p build-windows
  if ! JOBS=$jobs scripts/windows.sh --tests >build-windows/build.log 2>&1; then
    tail -n 40 build-windows/build.log
    count "Windows build" 0 1 "it did not build; see build-windows/build.log"
  else
    # One Wine server for the whole stage: one that ends while the next program starts
    # makes that program fail ("recvmsg: Connection reset by peer"). The server the build
    # left running goes first, since a second one cannot start beside it.
    wine_prefix=$PWD/build-windows/wine-prefix
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null
    WINEPREFIX=$wine_prefix wineserver -p </dev/null >/dev/null 2>&1 ||
      echo "the Wine server could not be kept running; each program starts its own"
    # Wine's own services start with the first program and stay as long as the server:
    # started here, they hold no program's output open (CTest would wait for its end).
    WINEDEBUG=-all WINEPREFIX=$wine_prefix DISPLAY= wineboot </dev/null >/dev/null 2>&1
    trap 'WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null' EXIT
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
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null
    trap - EXIT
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
