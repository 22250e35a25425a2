#!/usr/bin/env bash
# Throughput of sealing and opening against cat and age, over a 1 GiB file in /dev/shm, each
# unpinned and pinned to two cores (taskset -c 0,1), with the key derivation timed apart and
# the peak memory of every tool.
#
#   bench/sealed_throughput.sh [ROUNDS]      (default 5; needs about 4 GiB free in /dev/shm)
#
# Builds quindora and the bench driver first, in build/ (or in $QUINDORA_BUILD_DIR). The
# sealed passes run twice: through the program itself (quindora s / u) with its screen on a
# pseudo-terminal that answers like a terminal emulator (bench/on_terminal, which takes the
# place of script), and through bench/sealed_pass, the engine without the
# screen. The program's payload time is its time for the file less its time for an empty
# file, which is the start, the key derivation and the screen. age (Debian's age) encrypts
# to an X25519 key made with age-keygen for this run.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
command -v age >/dev/null && command -v age-keygen >/dev/null ||
  { echo "needs age and age-keygen (apt-get install age)" >&2; exit 1; }

build=${QUINDORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DQUINDORA_BENCH=ON >/dev/null
cmake --build "$build" --target quindora sealed_pass peak_rss on_terminal -j8 >/dev/null
quindora=$(realpath "$build/quindora")
on_terminal=$(realpath "$build/bench/on_terminal")
driver=$(realpath "$build/bench/sealed_pass")
peak_rss=$(realpath "$build/bench/peak_rss")

work=$(mktemp -d /dev/shm/quindora-sealed-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c 1G /dev/urandom >"$work/plain"
age-keygen -o "$work/key" 2>/dev/null
recipient=$(age-keygen -y "$work/key")
sequence=benchmark-sequence
mib=$(( $(stat -c %s "$work/plain") / 1048576 ))

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds of one command line (the destination removed before, so no tool pays for
# truncating the last round's file).
timed() {
  local start end
  rm -f "$work/out"
  start=$(now)
  "$@"
  end=$(now)
  calc "$end - $start"
}

# The driver prints key_seconds=K payload_seconds=P; sets $key and $payload.
sealed_run() {
  local line
  rm -f "$work/out"
  line=$("$@")
  key=$(sed 's/.*key_seconds=\([0-9.]*\).*/\1/' <<<"$line")
  payload=$(sed 's/.*payload_seconds=\([0-9.]*\).*/\1/' <<<"$line")
}

declare -A times
add() { times[$1]+="$2 "; }
med() { tr ' ' '\n' <<<"${times[$1]}" | grep . | median; }

"$driver" seal "$work/plain" "$work/sealed" "$sequence" >/dev/null
age -r "$recipient" -o "$work/aged" "$work/plain"
: >"$work/empty"
"$quindora" s "$work/empty" "$work/empty.sealed" "$sequence" </dev/null >/dev/null

# The program's command line with its screen on a pseudo-terminal, whose other side reads
# all it writes as a terminal emulator would.
on_pty() {
  local pin=$1
  shift
  if [ "$pin" = pinned ]; then
    taskset -c 0,1 "$on_terminal" "$work/bytes" "$quindora" "$@" </dev/null >/dev/null
  else
    "$on_terminal" "$work/bytes" "$quindora" "$@" </dev/null >/dev/null
  fi
}

for ((i = 1; i <= rounds; i++)); do
  for pin in free pinned; do
    run=()
    [ "$pin" = pinned ] && run=(taskset -c 0,1)
    add "cat-$pin" "$(timed sh -c "${run[*]} cat '$work/plain' > '$work/out'")"
    sealed_run "${run[@]}" "$driver" seal "$work/plain" "$work/out" "$sequence"
    add "seal-$pin" "$payload"
    add "key-$pin" "$key"
    sealed_run "${run[@]}" "$driver" open "$work/sealed" "$work/out" "$sequence"
    add "open-$pin" "$payload"
    add "key-$pin" "$key"
    add "quindora-seal-$pin" "$(timed on_pty "$pin" s "$work/plain" "$work/out" "$sequence")"
    add "quindora-open-$pin" "$(timed on_pty "$pin" u "$work/sealed" "$work/out" "$sequence")"
    add "quindora-fixed-seal-$pin" "$(timed on_pty "$pin" s "$work/empty" "$work/out" "$sequence")"
    add "quindora-fixed-open-$pin" \
      "$(timed on_pty "$pin" u "$work/empty.sealed" "$work/out" "$sequence")"
    add "age-seal-$pin" "$(timed "${run[@]}" age -r "$recipient" -o "$work/out" "$work/plain")"
    add "age-open-$pin" "$(timed "${run[@]}" age -d -i "$work/key" -o "$work/out" "$work/aged")"
  done
  printf 'round %d of %d done\n' "$i" "$rounds"
done
cmp -s "$work/out" "$work/plain" || { echo "age did not give the plaintext back" >&2; exit 1; }
"$driver" open "$work/sealed" "$work/out" "$sequence" >/dev/null
cmp -s "$work/out" "$work/plain" || { echo "opening did not give the plaintext back" >&2; exit 1; }
on_pty free u "$work/sealed" "$work/out" "$sequence"
cmp -s "$work/out" "$work/plain" || { echo "quindora u did not give the plaintext back" >&2; exit 1; }

rate() { calc "$mib / $(med "$1")"; }
# The program's payload rate: the file's time less the empty file's.
program_rate() { calc "$mib / ($(med "quindora-$1-$2") - $(med "quindora-fixed-$1-$2"))"; }
for pin in free pinned; do
  if [ "$pin" = free ]; then
    printf '\nunpinned (%d CPUs), median of %d rounds, 1 GiB in /dev/shm, key derivation apart\n' \
      "$(nproc)" "$rounds"
  else
    printf '\npinned to two cores (taskset -c 0,1)\n'
  fi
  cat_rate=$(rate "cat-$pin")
  printf '  %-14s %8.1f MiB/s\n' cat "$cat_rate"
  for op in seal open; do
    ours=$(program_rate "$op" "$pin")
    theirs=$(rate "age-$op-$pin")
    printf '  %-14s %8.1f MiB/s  %5.2f of cat  %5.2f x age   (start, key, screen: %.3f s)\n' \
      "quindora $op" "$ours" "$(calc "$ours / $cat_rate")" "$(calc "$ours / $theirs")" \
      "$(med "quindora-fixed-$op-$pin")"
  done
  for op in seal open; do
    ours=$(rate "$op-$pin")
    theirs=$(rate "age-$op-$pin")
    printf '  %-14s %8.1f MiB/s  %5.2f of cat  %5.2f x age   (engine alone)\n' "sealed $op" "$ours" \
      "$(calc "$ours / $cat_rate")" "$(calc "$ours / $theirs")"
    printf '  %-14s %8.1f MiB/s  %5.2f of cat\n' "age $op" "$theirs" "$(calc "$theirs / $cat_rate")"
  done
  printf '  key derivation (Argon2id, %s): %.3f s\n' "3 passes, 256 MiB" "$(med "key-$pin")"
done

# Peak resident memory, in KiB.
peak() {
  local rss _
  rm -f "$work/out"
  "$peak_rss" "$work/rss" "$@" </dev/null >/dev/null
  read -r rss _ <"$work/rss"
  echo "$rss"
}
printf '\npeak resident memory (KiB), unpinned\n'
printf '  %-44s %8d\n' "cat" "$(peak sh -c "exec cat '$work/plain' > '$work/out'")"
printf '  %-44s %8d\n' "quindora s on a pty, key derivation included" \
  "$(peak "$on_terminal" "$work/bytes" "$quindora" s "$work/plain" "$work/out" "$sequence")"
printf '  %-44s %8d\n' "quindora u on a pty, key derivation included" \
  "$(peak "$on_terminal" "$work/bytes" "$quindora" u "$work/sealed" "$work/out" "$sequence")"
printf '  %-44s %8d\n' "sealed seal, key derivation included" \
  "$(peak "$driver" seal "$work/plain" "$work/out" "$sequence")"
printf '  %-44s %8d\n' "sealed open, key derivation included" \
  "$(peak "$driver" open "$work/sealed" "$work/out" "$sequence")"
printf '  %-44s %8d\n' "sealed seal, cheapest key derivation" \
  "$(peak "$driver" seal "$work/plain" "$work/out" "$sequence" --cheap-key)"
printf '  %-44s %8d\n' "sealed seal pinned, cheapest key derivation" \
  "$(peak taskset -c 0,1 "$driver" seal "$work/plain" "$work/out" "$sequence" --cheap-key)"
printf '  %-44s %8d\n' "age seal" "$(peak age -r "$recipient" -o "$work/out" "$work/plain")"
printf '  %-44s %8d\n' "age open" "$(peak age -d -i "$work/key" -o "$work/out" "$work/aged")"
printf '\ngoals: sealed at least 0.8 of cat unpinned, at least 1.5 x age pinned\n'
