#!/usr/bin/env bash
# Throughput of sealing (age v1, passphrase) and opening against cat and Debian's age, over
# a 1 GiB file in /dev/shm, side by side in one run, each unpinned and pinned to two cores
# (taskset -c 0,1), the payload timed apart from the key derivation (scrypt), and age -p /
# age -d end to end beside the program at the same work factor.
#
#   bench/sealed_throughput.sh [ROUNDS]      (default 5; needs about 4 GiB free in /dev/shm)
#
# Builds quindora and the bench helpers first, in build/ (or in $QUINDORA_BUILD_DIR).
# - "age_pass": the age engine alone (build/bench/age_pass), scrypt timed apart.
# - "quindora": the program itself (quindora s / u) with its screen on a pseudo-terminal
#   that answers like a terminal emulator (bench/on_terminal); its payload time is its time
#   for the file less its time for an empty file (start, scrypt, screen). Sealing into a
#   file seals the payload while scrypt runs: there the difference is what outlasts scrypt,
#   and the engine's own rate is age_pass's (which writes in order).
# - "age payload": age encrypting to an X25519 key (age-keygen), which costs no scrypt.
# - "age -p": age with the passphrase typed on its terminal (on_terminal --type), scrypt
#   of work factor 18 included, end to end; the program's end to end time stands beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
command -v age >/dev/null && command -v age-keygen >/dev/null ||
  { echo "needs age and age-keygen (apt-get install age)" >&2; exit 1; }

build=${QUINDORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DQUINDORA_BENCH=ON >/dev/null
cmake --build "$build" --target quindora age_pass peak_rss on_terminal -j"${JOBS:-$(nproc)}" >/dev/null
quindora=$(realpath "$build/quindora")
on_terminal=$(realpath "$build/bench/on_terminal")
driver=$(realpath "$build/bench/age_pass")
peak_rss=$(realpath "$build/bench/peak_rss")

work=$(mktemp -d /dev/shm/quindora-sealed-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c 1G /dev/urandom >"$work/plain"
age-keygen -o "$work/key" 2>/dev/null
recipient=$(age-keygen -y "$work/key")
passphrase=benchmark-passphrase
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
engine_run() {
  local line
  rm -f "$work/out"
  line=$("$@")
  key=$(sed 's/.*key_seconds=\([0-9.]*\).*/\1/' <<<"$line")
  payload=$(sed 's/.*payload_seconds=\([0-9.]*\).*/\1/' <<<"$line")
}

declare -A times
add() { times[$1]+="$2 "; }
med() { tr ' ' '\n' <<<"${times[$1]}" | grep . | median; }

# The files to open: one sealed by the program, one by age -p, one by age for the key.
"$quindora" s "$work/plain" "$work/sealed" "$passphrase" </dev/null >/dev/null
"$on_terminal" --type "$passphrase" "$work/bytes" age -p -o "$work/aged-p" "$work/plain"
age -r "$recipient" -o "$work/aged" "$work/plain"
: >"$work/empty"
"$quindora" s "$work/empty" "$work/empty.sealed" "$passphrase" </dev/null >/dev/null

# A command on a pseudo-terminal, whose other side reads all it writes as a terminal
# emulator would; with a passphrase to type when age asks.
on_pty() {
  local pin=$1
  shift
  if [ "$pin" = pinned ]; then
    taskset -c 0,1 "$on_terminal" "$@" </dev/null >/dev/null
  else
    "$on_terminal" "$@" </dev/null >/dev/null
  fi
}

for ((i = 1; i <= rounds; i++)); do
  for pin in free pinned; do
    run=()
    [ "$pin" = pinned ] && run=(taskset -c 0,1)
    add "cat-$pin" "$(timed sh -c "${run[*]} cat '$work/plain' > '$work/out'")"
    engine_run "${run[@]}" "$driver" seal "$work/plain" "$work/out" "$passphrase"
    add "seal-$pin" "$payload"
    add "key-$pin" "$key"
    engine_run "${run[@]}" "$driver" open "$work/sealed" "$work/out" "$passphrase"
    add "open-$pin" "$payload"
    add "key-$pin" "$key"
    add "quindora-seal-$pin" \
      "$(timed on_pty "$pin" "$work/bytes" "$quindora" s "$work/plain" "$work/out" "$passphrase")"
    add "quindora-open-$pin" \
      "$(timed on_pty "$pin" "$work/bytes" "$quindora" u "$work/sealed" "$work/out" "$passphrase")"
    add "quindora-fixed-seal-$pin" \
      "$(timed on_pty "$pin" "$work/bytes" "$quindora" s "$work/empty" "$work/out" "$passphrase")"
    add "quindora-fixed-open-$pin" "$(timed on_pty "$pin" "$work/bytes" "$quindora" u \
      "$work/empty.sealed" "$work/out" "$passphrase")"
    add "age-seal-$pin" "$(timed "${run[@]}" age -r "$recipient" -o "$work/out" "$work/plain")"
    add "age-open-$pin" "$(timed "${run[@]}" age -d -i "$work/key" -o "$work/out" "$work/aged")"
    add "age-p-seal-$pin" "$(timed on_pty "$pin" --type "$passphrase" "$work/bytes" \
      age -p -o "$work/out" "$work/plain")"
    add "age-p-open-$pin" "$(timed on_pty "$pin" --type "$passphrase" "$work/bytes" \
      age -d -o "$work/out" "$work/aged-p")"
  done
  printf 'round %d of %d done\n' "$i" "$rounds"
done
cmp -s "$work/out" "$work/plain" || { echo "age -d did not give the plaintext back" >&2; exit 1; }
"$on_terminal" --type "$passphrase" "$work/bytes" age -d -o "$work/out" "$work/sealed"
cmp -s "$work/out" "$work/plain" || { echo "age -d did not open the program's file" >&2; exit 1; }
on_pty free "$work/bytes" "$quindora" u "$work/aged-p" "$work/out" "$passphrase"
cmp -s "$work/out" "$work/plain" || { echo "quindora u did not open age's file" >&2; exit 1; }

rate() { calc "$mib / $(med "$1")"; }
# The program's payload rate: the file's time less the empty file's.
program_rate() { calc "$mib / ($(med "quindora-$1-$2") - $(med "quindora-fixed-$1-$2"))"; }
for pin in free pinned; do
  if [ "$pin" = free ]; then
    printf '\nunpinned (%d CPUs), median of %d rounds, 1 GiB in /dev/shm, payload apart from scrypt\n' \
      "$(nproc)" "$rounds"
  else
    printf '\npinned to two cores (taskset -c 0,1)\n'
  fi
  cat_rate=$(rate "cat-$pin")
  printf '  %-16s %8.1f MiB/s\n' cat "$cat_rate"
  for op in seal open; do
    theirs=$(rate "age-$op-$pin")
    if [ "$op" = seal ]; then
      # The payload is sealed while scrypt runs: the file costs only what outlasts scrypt.
      printf '  %-16s %+8.3f s over an empty file (start, scrypt, screen: %.3f s), sealed beside scrypt\n' \
        "quindora seal" "$(calc "$(med "quindora-seal-$pin") - $(med "quindora-fixed-seal-$pin")")" \
        "$(med "quindora-fixed-seal-$pin")"
    else
      ours=$(program_rate "$op" "$pin")
      printf '  %-16s %8.1f MiB/s  %5.2f of cat  %5.2f x age   (start, scrypt, screen: %.3f s)\n' \
        "quindora $op" "$ours" "$(calc "$ours / $cat_rate")" "$(calc "$ours / $theirs")" \
        "$(med "quindora-fixed-$op-$pin")"
    fi
    ours=$(rate "$op-$pin")
    printf '  %-16s %8.1f MiB/s  %5.2f of cat  %5.2f x age   (engine alone)\n' "age_pass $op" \
      "$ours" "$(calc "$ours / $cat_rate")" "$(calc "$ours / $theirs")"
    printf '  %-16s %8.1f MiB/s  %5.2f of cat\n' "age $op payload" "$theirs" \
      "$(calc "$theirs / $cat_rate")"
  done
  if [ "$pin" = free ]; then seal_goal=2.5; else seal_goal=2.0; fi
  printf '  end to end on a pty, scrypt work factor 18 included:\n'
  printf '    quindora s %6.3f s   age -p %6.3f s   %5.2f x age -p   (goal >= %s)\n' \
    "$(med "quindora-seal-$pin")" "$(med "age-p-seal-$pin")" \
    "$(calc "$(med "age-p-seal-$pin") / $(med "quindora-seal-$pin")")" "$seal_goal"
  printf '    quindora u %6.3f s   age -d %6.3f s   %5.2f x age -d\n' \
    "$(med "quindora-open-$pin")" "$(med "age-p-open-$pin")" \
    "$(calc "$(med "age-p-open-$pin") / $(med "quindora-open-$pin")")"
  printf '  scrypt (work factor 18, 256 MiB), the engine: %.3f s\n' "$(med "key-$pin")"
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
printf '  %-44s %8d\n' "quindora s on a pty, scrypt included" \
  "$(peak "$on_terminal" "$work/bytes" "$quindora" s "$work/plain" "$work/out" "$passphrase")"
printf '  %-44s %8d\n' "quindora u on a pty, scrypt included" \
  "$(peak "$on_terminal" "$work/bytes" "$quindora" u "$work/sealed" "$work/out" "$passphrase")"
printf '  %-44s %8d\n' "age_pass seal, cheapest scrypt" \
  "$(peak "$driver" seal "$work/plain" "$work/out" "$passphrase" --work-factor 1)"
printf '  %-44s %8d\n' "age -p, scrypt included" "$(peak "$on_terminal" --type "$passphrase" \
  "$work/bytes" age -p -o "$work/out" "$work/plain")"
printf '\ngoals: seal and open at least 2 x age unpinned, at least 1.5 x age pinned to two cores,\n'
printf '       at least 1.0 x cat unpinned; quindora s end to end at least 2.5 x age -p unpinned,\n'
printf '       at least 2 x pinned to two cores\n'
