#!/usr/bin/env bash
# Throughput of one encryption pass against cat, with quindora's screen on a pseudo-terminal
# that answers like a terminal emulator (bench/on_terminal), on one core, on two cores and unpinned, measured side by side in one run;
# with the CPU time each spends per GiB, quindora's peak memory and the bytes it wrote to
# the terminal.
#
#   bench/throughput.sh [ROUNDS]      (default 5; needs about 3 GiB free in /dev/shm and
#                                      512 MiB in $QUINDORA_DISK_DIR, default /var/tmp)
#
# Builds quindora first, in build/ (or in $QUINDORA_BUILD_DIR); $QUINDORA_BINARY names a
# binary to time instead. Prints the median of the rounds for each placement; then the
# Windows program under Wine beside the Linux one, when both are at hand. Then what
# the flush to the disk before the destination is renamed costs: a copy with and without
# fsync at its end, and the pass, over a 256 MiB file on /dev/shm and on the disk.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

build=${QUINDORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DQUINDORA_BENCH=ON >/dev/null
cmake --build "$build" --target quindora peak_rss on_terminal -j"${JOBS:-$(nproc)}" >/dev/null
quindora=$(realpath "${QUINDORA_BINARY:-$build/quindora}")
peak_rss=$(realpath "$build/bench/peak_rss")
on_terminal=$(realpath "$build/bench/on_terminal")

work=$(mktemp -d /dev/shm/quindora-bench-XXXXXX)
disk=$(mktemp -d "${QUINDORA_DISK_DIR:-/var/tmp}/quindora-bench-XXXXXX")
trap 'rm -rf "$work" "$disk"' EXIT
head -c 1G /dev/urandom >"$work/big"
head -c 1M /dev/urandom >"$work/small"
size_big=$(stat -c %s "$work/big")
gib=$(awk "BEGIN { print $size_big / 1073741824 }")

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.9f\", $* }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The placements: a CPU list for taskset, or "all" for none.
placements=(0 0,1 all)
label() {
  case $1 in
    0) echo "one core (taskset -c 0)" ;;
    0,1) echo "two cores (taskset -c 0,1)" ;;
    *) echo "unpinned ($(nproc) CPUs)" ;;
  esac
}
# The goal for each placement: of dd bs=256K on one core, of cat elsewhere.
goal() {
  case $1 in
    0) echo "0.90 dd" ;;
    *) echo "1.0 cat" ;;
  esac
}
pinned() {
  local cpus=$1; shift
  if [ "$cpus" = all ]; then "$@"; else taskset -c "$cpus" "$@"; fi
}

# One pass with its screen on a pseudo-terminal. Sets $seconds, $cpu (user + system
# seconds of quindora), $rss (KiB) and $bytes (what it wrote to the terminal).
run_quindora() {
  local cpus=$1 src=$2 start end
  rm -f "$work/out"
  start=$(now)
  pinned "$cpus" "$on_terminal" "$work/bytes" "$peak_rss" "$work/usage" "$quindora" /e "$src" \
    "$work/out" benchmark-sequence </dev/null >/dev/null
  end=$(now)
  seconds=$(calc "$end - $start")
  read -r rss cpu <"$work/usage"
  read -r bytes <"$work/bytes"
  [ "$(stat -c %s "$work/out")" = "$(stat -c %s "$src")" ] || { echo "pass wrote a short file" >&2; exit 1; }
}

# A plain copy by `$@` (cat or dd) under the same placement; sets $seconds and $cpu.
run_copy() {
  local cpus=$1 start end; shift
  rm -f "$work/out"
  start=$(now)
  pinned "$cpus" "$peak_rss" "$work/usage" sh -c "exec \"\$@\" >'$work/out'" copy "$@"
  end=$(now)
  seconds=$(calc "$end - $start")
  read -r _ cpu <"$work/usage"
}

declare -A q_time q_cpu c_time c_cpu d_time
for ((i = 1; i <= rounds; i++)); do
  for p in "${placements[@]}"; do
    run_quindora "$p" "$work/big"
    q_time[$p]+="$seconds "
    q_cpu[$p]+="$cpu "
    rss_big=$rss
    bytes_big=$bytes
    run_copy "$p" cat "$work/big"
    c_time[$p]+="$seconds "
    c_cpu[$p]+="$cpu "
    run_copy "$p" dd if="$work/big" bs=256K status=none
    d_time[$p]+="$seconds "
  done
  printf 'round %d done\n' "$i"
done
run_quindora all "$work/small"
rss_small=$rss

med() { printf '%s\n' $1 | median; }
mib=$(calc "$size_big / 1048576")
printf '\nmedian of %d rounds over a 1 GiB file in /dev/shm, quindora /e with its screen on a pty\n' "$rounds"
printf '  %-28s %9s %9s %7s %7s %9s %10s %10s %9s\n' "placement" "quindora" "cat" "x cat" "x dd" \
  "goal" "CPU s/GiB" "cat CPU" "dd/cat"
for p in "${placements[@]}"; do
  qt=$(med "${q_time[$p]}")
  ct=$(med "${c_time[$p]}")
  dt=$(med "${d_time[$p]}")
  printf '  %-28s %5.0f MiB/s %5.0f MiB/s %6.3f %7.3f %9s %10.3f %10.3f %9.3f\n' "$(label "$p")" \
    "$(calc "$mib / $qt")" "$(calc "$mib / $ct")" "$(calc "$ct / $qt")" "$(calc "$dt / $qt")" \
    ">=$(goal "$p")" "$(calc "$(med "${q_cpu[$p]}") / $gib")" \
    "$(calc "$(med "${c_cpu[$p]}") / $gib")" "$(calc "$ct / $dt")"
done
printf 'peak resident memory of quindora\n'
printf '  1 MiB file: %6d KiB   1 GiB file: %6d KiB   (goal < 8192 KiB)\n' "$rss_small" "$rss_big"
printf 'bytes written to the terminal by the 1 GiB pass: %d   (goal < 65536)\n' "$bytes_big"

# The Windows program under Wine beside the Linux one, the same pass over the same file,
# neither on a terminal (standard output /dev/null), one round after the other. Wine's
# server is started first and kept for the rounds, so that its start is not timed; its
# process start is (about 0.07 s a run). Skipped without Wine or a Windows build
# (scripts/windows.sh, in build-windows/ or $QUINDORA_WINDOWS_BUILD).
windows_build=${QUINDORA_WINDOWS_BUILD:-build-windows}
if command -v wine >/dev/null && [ -f "$windows_build/quindora.exe" ]; then
  exe=$(realpath "$windows_build/quindora.exe")
  export WINEDEBUG=-all WINEPREFIX=$(realpath "$windows_build")/wine-prefix DISPLAY=
  wineserver -p 2>/dev/null || true  # one already running serves as well
  (cd "$work" && wine "$exe" /e small out benchmark-sequence </dev/null >/dev/null)  # untimed
  declare -A w_time l_time
  # Wine takes the names relative to the folder it starts in.
  for ((i = 1; i <= rounds; i++)); do
    for p in 0 0,1; do
      rm -f "$work/out"
      start=$(now)
      (cd "$work" && pinned "$p" "$quindora" /e big out benchmark-sequence </dev/null >/dev/null)
      end=$(now)
      l_time[$p]+="$(calc "$end - $start") "
      rm -f "$work/out"
      start=$(now)
      (cd "$work" && pinned "$p" wine "$exe" /e big out benchmark-sequence </dev/null >/dev/null)
      end=$(now)
      w_time[$p]+="$(calc "$end - $start") "
      [ "$(stat -c %s "$work/out")" = "$size_big" ] || { echo "the Windows pass wrote a short file" >&2; exit 1; }
    done
  done
  wineserver -k || true
  printf 'the Windows program under Wine, quindora /e of the 1 GiB file, no terminal, median of %d\n' "$rounds"
  for p in 0 0,1; do
    lt=$(med "${l_time[$p]}")
    wt=$(med "${w_time[$p]}")
    printf '  %-28s Windows %5.0f MiB/s   Linux %5.0f MiB/s   %6.3f x Linux%s\n' "$(label "$p")" \
      "$(calc "$mib / $wt")" "$(calc "$mib / $lt")" "$(calc "$lt / $wt")" \
      "$([ "$p" = 0 ] && echo "   (goal >=0.90)")"
  done
fi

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
    "$on_terminal" "$dir/bytes" "$quindora" /e "$dir/src" "$dir/out" benchmark-sequence \
      </dev/null >/dev/null
    end=$(now)
    pass+=("$(calc "$end - $start")")
  done
  local p s q
  p=$(printf '%s\n' "${plain[@]}" | median)
  s=$(printf '%s\n' "${synced[@]}" | median)
  q=$(printf '%s\n' "${pass[@]}" | median)
  printf '  %-28s dd %.3f s, dd conv=fsync %.3f s (the flush: %+.3f s), quindora /e %.3f s\n' \
    "$2" "$p" "$s" "$(calc "$s - $p")" "$q"
  rm -f "$dir/src" "$dir/out" "$dir/bytes"
}
printf 'the flush before the rename, 256 MiB, median of %d rounds\n' "$rounds"
flush_costs "$work" "/dev/shm (tmpfs):"
flush_costs "$disk" "$(df --output=target "$disk" | tail -n 1) (disk):"
