#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (under AddressSanitizer and UBSan) in build-fuzz
# and runs each one for at most SECONDS seconds. A target fails when it finds a crash or a
# broken invariant; the input that did it is left in build-fuzz/artifacts. Every target
# runs; the last line is "N passed, N failed", and the status is 1 when one failed.
#   usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
dir=$PWD/build-fuzz  # absolute: a fuzzer may change its working folder

cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DQUINDORA_FUZZ=ON -DQUINDORA_SANITIZE=ON \
  -DBUILD_TESTING=OFF -DQUINDORA_BENCH=OFF >/dev/null
cmake --build "$dir" -j"${JOBS:-$(nproc)}" --target fuzzers >/dev/null

mkdir -p "$dir/artifacts"
passed=0
failed=0
for fuzzer in "$dir"/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("$PWD/fuzz/seeds/$name")
  echo "-- $name for ${seconds}s"
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/$name-" -print_final_stats=1 "$corpus" "${seeds[@]}" \
    </dev/null 2>"$dir/$name.log"; then
    passed=$((passed + 1))
    grep -E '^stat::number_of_executed_units' "$dir/$name.log" || true
  else
    failed=$((failed + 1))
    tail -n 60 "$dir/$name.log" >&2
    echo "$name failed; see $dir/$name.log and $dir/artifacts" >&2
  fi
done
[ $((passed + failed)) -gt 0 ] || { echo "no fuzz targets were built" >&2; exit 1; }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
