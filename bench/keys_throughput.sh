#!/usr/bin/env bash
# Sealing a 1 GiB file (in /dev/shm) to one X25519 key, the program against Debian's age
# (age -r), and opening it with the identity file against age -d -i: each unpinned and
# pinned to two cores (taskset -c 0,1), median of ROUNDS, end to end (no scrypt here).
# The program runs with its screen on a pseudo-terminal that reads it as a terminal
# emulator would (bench/on_terminal), as in bench/sealed_throughput.sh.
#
#   bench/keys_throughput.sh [ROUNDS]      (default 5; needs about 3 GiB free in /dev/shm)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
command -v age >/dev/null && command -v age-keygen >/dev/null ||
  { echo "needs age and age-keygen (apt-get install age)" >&2; exit 1; }

build=${QUINDORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DQUINDORA_BENCH=ON >/dev/null
cmake --build "$build" --target quindora on_terminal -j"${JOBS:-$(nproc)}" >/dev/null
quindora=$(realpath "$build/quindora")
on_terminal=$(realpath "$build/bench/on_terminal")

work=$(mktemp -d /dev/shm/quindora-keys-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c 1G /dev/urandom >"$work/plain"
age-keygen -o "$work/key" 2>/dev/null
recipient=$(age-keygen -y "$work/key")
mib=$(( $(stat -c %s "$work/plain") / 1048576 ))

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A times
add() { times[$1]+="$2 "; }
med() { tr ' ' '\n' <<<"${times[$1]}" | grep . | median; }

# Seconds of one command, the destination removed first; pinned to cores 0 and 1 when
# the first word is "pinned".
timed() {
  local pin=$1 start end
  shift
  rm -f "$work/out"
  start=$(now)
  if [ "$pin" = pinned ]; then taskset -c 0,1 "$@" </dev/null >/dev/null; else "$@" </dev/null >/dev/null; fi
  end=$(now)
  calc "$end - $start"
}

"$quindora" s "$work/plain" "$work/ours" -r "$recipient" </dev/null >/dev/null
age -r "$recipient" -o "$work/theirs" "$work/plain"
for ((i = 1; i <= rounds; i++)); do
  for pin in free pinned; do
    add "quindora-seal-$pin" "$(timed "$pin" "$on_terminal" "$work/bytes" \
      "$quindora" s "$work/plain" "$work/out" -r "$recipient")"
    add "age-seal-$pin" "$(timed "$pin" age -r "$recipient" -o "$work/out" "$work/plain")"
    add "quindora-open-$pin" "$(timed "$pin" "$on_terminal" "$work/bytes" \
      "$quindora" u "$work/theirs" "$work/out" -i "$work/key")"
    add "age-open-$pin" "$(timed "$pin" age -d -i "$work/key" -o "$work/out" "$work/ours")"
  done
  printf 'round %d of %d done\n' "$i" "$rounds"
done
cmp -s "$work/out" "$work/plain" || { echo "age -d did not open the program's file" >&2; exit 1; }
"$quindora" u "$work/theirs" "$work/out" -i "$work/key" </dev/null >/dev/null
cmp -s "$work/out" "$work/plain" || { echo "quindora u did not open age's file" >&2; exit 1; }

for pin in free pinned; do
  if [ "$pin" = free ]; then
    printf '\nunpinned (%d CPUs), median of %d rounds, 1 GiB in /dev/shm, one X25519 key\n' \
      "$(nproc)" "$rounds"
  else
    printf '\npinned to two cores (taskset -c 0,1)\n'
  fi
  for op in seal open; do
    ours=$(med "quindora-$op-$pin")
    theirs=$(med "age-$op-$pin")
    printf '  quindora %-4s %7.3f s %8.1f MiB/s   age %7.3f s %8.1f MiB/s   %5.2f x age\n' \
      "$op" "$ours" "$(calc "$mib / $ours")" "$theirs" "$(calc "$mib / $theirs")" \
      "$(calc "$theirs / $ours")"
  done
done
