#!/usr/bin/env bash
# Throughput of one encryption pass against cat, with quindora's screen on a pseudo-terminal
# (under script), and its peak memory and the bytes it wrote to the terminal.
#
#   bench/throughput.sh [ROUNDS]      (default 5; needs about 3 GiB free in /dev/shm and
#                                      512 MiB in $QUINDORA_DISK_DIR, default /var/tmp)
#
# Builds quindora first, in build/ (or in $QUINDORA_BUILD_DIR). Prints the median throughput of each, their ratio, peak
# resident memory for a 1 MiB and a 1 GiB file, and the terminal output of the 1 GiB pass.
# Then what the flush to the disk before the destination is renamed costs: a copy with and
# without fsync at its end, and the pass, over a 256 MiB file on /dev/shm and on the disk.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

build=${QUINDORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DQUINDORA_BENCH=ON >/dev/null
cmake --build "$build" --target quindora peak_rss -j"$(nproc)" >/dev/null
quindora=$(realpath "$build/quindora")
peak_rss=$(realpath "$build/bench/peak_rss")

work=$(mktemp -d /dev/shm/quindora-bench-XXXXXX)
disk=$(mktemp -d "${QUINDORA_DISK_DIR:-/var/tmp}/quindora-bench-XXXXXX")
trap 'rm -rf "$work" "$disk"' EXIT
head -c 1G /dev/urandom >"$work/big"
head -c 1M /dev/urandom >"$work/small"
size_big=$(stat -c %s "$work/big")

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.9f\", $* }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One pass under script: its screen goes to a pseudo-terminal, logged to $work/typescript.
# Sets $seconds and $rss (KiB).
run_quindora() {
  local src=$1
  rm -f "$work/out"
  local start end
  start=$(now)
  script -q -e -c "'$peak_rss' '$work/rss' '$quindora' /e '$src' '$work/out' benchmark-sequence" \
    "$work/typescript" </dev/null >/dev/null
  end=$(now)
  seconds=$(calc "$end - $start")
  rss=$(cat "$work/rss")
  [ "$(stat -c %s "$work/out")" = "$(stat -c %s "$src")" ] || { echo "pass wrote a short file" >&2; exit 1; }
}

# The program's own bytes in the log: without script's first line and its closing line.
terminal_bytes() {
  local total first last
  total=$(stat -c %s "$work/typescript")
  first=$(head -n 1 "$work/typescript" | wc -c)
  last=$(tail -n 1 "$work/typescript" | wc -c)
  echo $((total - first - last - 1))  # the line end script adds before its closing line
}

q_times=() c_times=() d_times=()
for ((i = 1; i <= rounds; i++)); do
  run_quindora "$work/big"
  q_times+=("$seconds")
  rss_big=$rss
  bytes_big=$(terminal_bytes)
  rm -f "$work/out"
  start=$(now)
  cat "$work/big" >"$work/out"
  end=$(now)
  c_times+=("$(calc "$end - $start")")
  rm -f "$work/out"
  start=$(now)
  dd if="$work/big" of="$work/out" bs=256K status=none
  end=$(now)
  d_times+=("$(calc "$end - $start")")
  printf 'round %d: quindora %.3f s, cat %.3f s, dd %.3f s\n' "$i" "${q_times[-1]}" "${c_times[-1]}" \
    "${d_times[-1]}"
done
run_quindora "$work/small"
rss_small=$rss

mib=$(calc "$size_big / 1048576")
q_med=$(printf '%s\n' "${q_times[@]}" | median)
c_med=$(printf '%s\n' "${c_times[@]}" | median)
q_rate=$(calc "$mib / $q_med")
c_rate=$(calc "$mib / $c_med")
d_rate=$(calc "$mib / $(printf '%s\n' "${d_times[@]}" | median)")
printf '\nmedian of %d rounds over a 1 GiB file in /dev/shm\n' "$rounds"
printf '  quindora /e (screen on a pty): %8.1f MiB/s\n' "$q_rate"
printf '  cat src > dst:                 %8.1f MiB/s\n' "$c_rate"
printf '  ratio quindora / cat:          %8.3f   (goal >= 0.9)\n' "$(calc "$q_rate / $c_rate")"
printf '  dd bs=256K (read/write copy):  %8.1f MiB/s, %.3f of cat\n' "$d_rate" "$(calc "$d_rate / $c_rate")"
printf 'peak resident memory of quindora\n'
printf '  1 MiB file: %6d KiB   1 GiB file: %6d KiB   (goal < 8192 KiB)\n' "$rss_small" "$rss_big"
printf 'bytes written to the terminal by the 1 GiB pass: %d   (goal < 65536)\n' "$bytes_big"

# The flush's cost: seconds of `dd` without and with conv=fsync, and of the pass (which
# flushes its new file before the rename), each the median of $rounds rounds, in folder $1.
flush_costs() {
  local dir=$1 plain=() synced=() pass=() start end
  head -c 256M "$work/big" >"$dir/src"
  for ((i = 1; i <= rounds; i++)); do
    rm -f "$dir/out"
    sync
    start=$(now)
    dd if="$dir/src" of="$dir/out" bs=256K status=none
    end=$(now)
    plain+=("$(calc "$end - $start")")
    rm -f "$dir/out"
    sync
    start=$(now)
    dd if="$dir/src" of="$dir/out" bs=256K conv=fsync status=none
    end=$(now)
    synced+=("$(calc "$end - $start")")
    rm -f "$dir/out"
    sync
    start=$(now)
    script -q -e -c "'$quindora' /e '$dir/src' '$dir/out' benchmark-sequence" /dev/null </dev/null >/dev/null
    end=$(now)
    pass+=("$(calc "$end - $start")")
  done
  local p s q
  p=$(printf '%s\n' "${plain[@]}" | median)
  s=$(printf '%s\n' "${synced[@]}" | median)
  q=$(printf '%s\n' "${pass[@]}" | median)
  printf '  %-28s dd %.3f s, dd conv=fsync %.3f s (the flush: %+.3f s), quindora /e %.3f s\n' \
    "$2" "$p" "$s" "$(calc "$s - $p")" "$q"
  rm -f "$dir/src" "$dir/out"
}
printf 'the flush before the rename, 256 MiB, median of %d rounds\n' "$rounds"
flush_costs "$work" "/dev/shm (tmpfs):"
flush_costs "$disk" "$(df --output=target "$disk" | tail -n 1) (disk):"
