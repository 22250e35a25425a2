#!/usr/bin/env bash
# The Windows program under Wine, beside the Linux build: the same classic bytes, sealed
# files that open on the other side, the refusals and failures with the old file kept,
# and the screens as a Wine console inside tmux shows them, character for character.
#   usage: tests/windows/program_test.sh WINDOWS_BUILD LINUX_BUILD
# The last line is the verdict, "N passed, N failed"; the status is 1 when anything failed.
set -uo pipefail
windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
exe=$windows_build/quindora.exe
linux=$linux_build/quindora
modes=$windows_build/tests/console_modes.exe

# Wine quietly, in the build's own prefix, with no display: its console is the terminal's.
export WINEDEBUG=-all WINEPREFIX=$windows_build/wine-prefix DISPLAY=
# Arguments reach Windows as UTF-16 decoded from UTF-8.
export LC_ALL=C.UTF-8
wine=$(command -v wine)

work=$(mktemp -d "${TMPDIR:-/tmp}/quindora-wine-XXXXXX")
# tmux's server on a socket in a folder of this run's own, with a configuration of its own
# in place of the user's: nothing another run or a HOME of any kind does reaches it. Panes
# run their commands with /bin/sh, whatever login shell the user has (nobody's is nologin,
# which would end every pane, and with the last one the server).
mkdir -m 700 "$work/tmux"
socket=$work/tmux/socket
echo "set -g default-shell /bin/sh" >"$work/tmux/conf"
tmux() { command tmux -S "$socket" -f "$work/tmux/conf" "$@"; }
trap 'tmux kill-server 2>/dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
}
# expect WHAT COMMAND...: passes when the command succeeds.
expect() {
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}

win() { "$wine" "$exe" "$@" </dev/null; }


# --- the zip: for Windows users, with the licence and the notice of all it links ----
zip_file=$(ls "$windows_build"/quindora-*-windows-x86_64.zip 2>/dev/null | head -n 1)
if [ -n "$zip_file" ] && unzip -q -d zip "$zip_file"; then
  zipped=$(ls -d zip/quindora-*-windows-x86_64)
  for file in quindora.exe README-Windows.txt quindora.txt LICENSE.txt; do
    expect "the zip holds $file" test -f "$zipped/$file"
  done
  expect "the zip's SHA-256 stands beside it" \
    bash -c 'cd "$(dirname "$0")" && sha256sum --quiet -c "$0.sha256"' "$zip_file"
  for text in "$zipped"/*.txt "$zipped"/notices/*.txt; do
    expect "${text#"$zipped"/} has Windows' line ends" bash -c '! grep -qv $'"'"'\r$'"'"' "$0"' "$text"
  done
  expect "LICENSE.txt is the Apache License 2.0 as Debian ships it" \
    cmp -s <(tr -d '\r' <"$zipped/LICENSE.txt") /usr/share/common-licenses/Apache-2.0
  expect "README-Windows.txt speaks to Windows users" \
    bash -c '! grep -qE "apt-get|\./run\.sh|\./test\.sh|@VERSION@|\.svg" "$0" && grep -q "certutil" "$0"' \
    "$zipped/README-Windows.txt"
  # The DLLs it loads are Windows' own; what the link took in statically brings the
  # copyright file of the Debian package it comes from.
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p'); do
    case "${dll,,}" in
      kernel32.dll | user32.dll | advapi32.dll | bcrypt.dll | crypt32.dll | ws2_32.dll | \
        shell32.dll | msvcrt.dll) pass ;;
      *) fail "quindora.exe loads $dll, which is not Windows' own: its notice is unknown" ;;
    esac
  done
  sed -nE 's/^(LOAD )?([^ (]+\.(a|o))(\(.*)?$/\2/p' "$windows_build/quindora.map" | sort -u >linked.txt
  expect "the link map names libcrypto, libsodium, libstdc++ and winpthreads" \
    bash -c 'grep -q libcrypto.a "$0" && grep -q libsodium.a "$0" && grep -q libstdc++.a "$0" &&
      grep -q libpthread.a "$0"' linked.txt
  while read -r linked; do
    case "$linked" in
      *deps/lib/libcrypto.a) package=libssl-dev ;;
      *deps/lib/libsodium.a) package=libsodium-dev ;;
      /*) package=$(dpkg -S "$(realpath "$linked")" 2>/dev/null | sed -n '1s/[:,].*//p') ;;
      */deps/* | deps/*) package="an unknown library of deps/" ;;
      *) continue ;;  # inside the build folder: the program's own
    esac
    expect "the notice of $linked ($package) is in the zip" \
      cmp -s <(tr -d '\r' <"$zipped/notices/$package.txt") "/usr/share/doc/$package/copyright"
  done <linked.txt
  expect "the GCC Runtime Library Exception and winpthreads' licence are among the notices" \
    bash -c 'grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$0"/notices/g++-mingw-w64-x86-64-posix.txt &&
      grep -q winpthreads "$0"/notices/mingw-w64-x86-64-dev.txt' "$zipped"
else
  fail "no zip in $windows_build (scripts/windows.sh packs it)"
fi

# --- classic passes: byte for byte what the Linux build writes -----------------------
sequences=(
  "secret"
  "Grüße façade ½ ▒▓ ÇÉ"
  "$(printf 'Q%.0s' {1..150})$(printf 'quindorall%.0s' {1..25})"
)
sizes=(0 1 4095 65537 300001)
for s in "${!sequences[@]}"; do
  sequence=${sequences[$s]}
  for size in "${sizes[@]}"; do
    head -c "$size" /dev/urandom >plain
    "$linux" /e plain linux.enc "$sequence" </dev/null >/dev/null 2>&1
    win /e plain win.enc "$sequence" >/dev/null 2>&1
    expect "classic /e, sequence $s, $size bytes: same bytes as Linux" cmp -s linux.enc win.enc
    win /u win.enc win.dec "$sequence" >/dev/null 2>&1
    expect "classic /u, sequence $s, $size bytes: the source back" cmp -s plain win.dec
  done
done
# The 400 characters of the table's last sequence count; a 401st does not.
head -c 5000 /dev/urandom >plain
"$linux" /e plain linux.enc "${sequences[2]}X" </dev/null >/dev/null 2>&1
win /e plain win.enc "${sequences[2]}" >/dev/null 2>&1
expect "a sequence cut after 400 characters" cmp -s linux.enc win.enc

# --- sealed files open on the other side ------------------------------------------------
head -c 200000 /dev/urandom >plain
"$linux" /s plain linux.sealed "sealed one" </dev/null >/dev/null 2>&1
win /u linux.sealed opened.win "sealed one" >/dev/null 2>&1
expect "a file sealed on Linux opens under Windows" cmp -s plain opened.win
win /s plain win.sealed "sealed two" >/dev/null 2>&1
"$linux" /u win.sealed opened.linux "sealed two" </dev/null >/dev/null 2>&1
expect "a file sealed under Windows opens on Linux" cmp -s plain opened.linux

# --- files sealed to keys open on the other side ----------------------------------------
if command -v age-keygen >/dev/null && command -v ssh-keygen >/dev/null; then
  age-keygen -o age.key 2>/dev/null
  ssh-keygen -q -t ed25519 -N "" -C "" -f ed.key
  for key in age.key ed.key; do
    if [ "$key" = age.key ]; then recipient=$(age-keygen -y age.key); else recipient=$(cat ed.key.pub); fi
    "$linux" s plain linux.keyed -r "$recipient" </dev/null >/dev/null 2>&1
    win u linux.keyed keyed.win -i "$key" >/dev/null 2>&1
    expect "sealed on Linux to $key, opened under Windows with -i" cmp -s plain keyed.win
    win s plain win.keyed -a -r "$recipient" >/dev/null 2>&1
    "$linux" u win.keyed keyed.linux -i "$key" </dev/null >/dev/null 2>&1
    expect "sealed under Windows to $key (armored), opened on Linux" cmp -s plain keyed.linux
  done
else
  fail "age-keygen and ssh-keygen are needed for the key passes (scripts/deps.sh)"
fi

# --- post-quantum keys: the hybrid CCTV vectors open, age-encryption opens its files ---
# The vectors and the peer are installed in the Linux build by its tests' fixture
# (scripts/test-vectors.sh): each vector its lines, a blank line, then the age file.
vectors=$linux_build/vectors/cctv-age
peer_module=$linux_build/vectors/npm/node_modules/age-encryption
if [ -f "$vectors/hybrid" ]; then
  for vector in hybrid armor_hybrid hybrid_multiple_recipients; do
    sed -n '/^$/q;p' "$vectors/$vector" >"$vector.lines"
    tail -c +$(($(wc -c <"$vector.lines") + 2)) "$vectors/$vector" >"$vector.age"
    sed -n 's/^identity: //p' "$vector.lines" >"$vector.identity"
    win /u "$vector.age" "$vector.out" -i "$vector.identity" >/dev/null 2>&1
    expect "the post-quantum vector $vector opens under Windows" \
      test "$(sha256sum <"$vector.out" 2>/dev/null | cut -d' ' -f1)" = \
      "$(sed -n 's/^payload: //p' "$vector.lines")"
  done
else
  echo "skipped: the post-quantum vectors are not installed in $vectors (scripts/test-vectors.sh, npm)"
fi
if command -v node >/dev/null && [ -f "$peer_module/package.json" ]; then
  peer() { node "$source_dir/tests/post_quantum/age_encryption_peer.mjs" "$peer_module" "$@"; }
  recipient=$(peer keygen pq.identity)
  win /s plain pq.sealed -r "$recipient" >/dev/null 2>&1
  peer open pq.identity pq.sealed pq.opened 2>/dev/null
  expect "a file sealed under Windows to a post-quantum key opens with age-encryption" \
    cmp -s plain pq.opened
  peer seal "$recipient" plain pq.theirs
  win /u pq.theirs pq.back -i pq.identity >/dev/null 2>&1
  expect "age-encryption's post-quantum file opens under Windows" cmp -s plain pq.back
else
  echo "skipped: age-encryption is not installed in $peer_module (scripts/test-vectors.sh, npm)"
fi

# --- failures: status 1, one line on standard error, the old file kept ----------------
# refused WHAT KEPT_FILE ARGUMENTS...: the run fails with one line and KEPT_FILE unchanged.
refused() {
  local what=$1 kept=$2
  shift 2
  local before=""
  [ -e "$kept" ] && before=$(sha256sum <"$kept")
  win "$@" >/dev/null 2>err
  local status=$?
  local lines
  lines=$(wc -l <err)
  local after=""
  [ -e "$kept" ] && after=$(sha256sum <"$kept")
  if [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && [ "$before" = "$after" ]; then
    pass
  else
    fail "$what: status $status, $lines lines ($(head -c 200 err)), file kept: $([ "$before" = "$after" ] && echo yes || echo no)"
  fi
}
printf 'the old contents\n' >old
refused "the same file by the same name" old /e old old seq
mkdir -p sub
refused "the same file by another name" old /e old sub/../old seq
ln old linked
refused "the same file by a hard link" old /e old linked seq
refused "a missing source" old /e missing old seq
win /e missing never seq >/dev/null 2>&1
expect "a missing source creates no destination" test ! -e never
mkdir folder
refused "a folder as destination" old /e plain folder seq
cp old readonly
chmod 444 readonly
refused "a read-only destination" readonly /e plain readonly seq
# A destination another program holds open without sharing it.
cp old held
"$wine" "$windows_build/tests/hold_open.exe" held ready release </dev/null &
holder=$!
for i in $(seq 300); do [ -e ready ] && break; sleep 0.1; done
refused "a destination another program holds open" held /e plain held seq
touch release
wait "$holder"
expect "no new file is left beside a refused destination" \
  test -z "$(find . -maxdepth 1 -name '.*.*' ! -name . ! -name ..)"

# --- the screens in a Wine console inside tmux ----------------------------------------
# A session that outlives the panes, so that the server never ends between two of them.
tmux new-session -d -s keeper "sleep 3600"
# In a pane of 80 x 25 that stays when the program ended.
start_pane() {
  tmux kill-session -t "$1" 2>/dev/null
  tmux new-session -d -x 80 -y 25 -s "$1" "$2; sleep 600"
}
capture() { tmux capture-pane -p -t "$1"; }
cursor() { tmux display-message -p -t "$1" '#{cursor_x},#{cursor_y}'; }
# Waits up to 60 s until the pane shows TEXT.
await() {
  local i
  for i in $(seq 600); do
    capture "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
# Waits until the pane stops changing: the program has painted all it paints.
settle() {
  local last now i
  last=$(capture "$1")
  for i in $(seq 50); do
    sleep 0.4
    now=$(capture "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
  done
}
# same_rows WHAT FIRST LAST: rows FIRST..LAST of the panes linux and windows are equal.
same_rows() {
  if diff <(capture linux | sed -n "$2,$3p") <(capture windows | sed -n "$2,$3p") >diff.txt; then
    pass
  else
    fail "$1: the rows differ"
    head -n 20 diff.txt
  fi
}

wine_line="env WINEDEBUG=-all WINEPREFIX=$WINEPREFIX DISPLAY= LC_ALL=C.UTF-8 $wine"
start_pane linux "TERM=xterm-256color $linux one two"
start_pane windows "$wine_line $exe one two"
if await linux "password" && await windows "password"; then
  settle linux
  settle windows
  same_rows "the usage screen" 1 19
else
  fail "the usage screen did not come"
fi

start_pane linux "TERM=xterm-256color $linux"
start_pane windows "$wine_line $modes $work/modes.txt $exe"
if await linux "Hit [ESC]" && await windows "Hit [ESC]"; then
  settle linux
  settle windows
  same_rows "the start screen" 1 25
  tmux send-keys -t linux Escape
  tmux send-keys -t windows Escape
  if await linux "Goodbye!" && await windows "Goodbye!"; then
    for i in $(seq 300); do [ -s modes.txt ] && break; sleep 0.1; done
    settle linux
    settle windows
    same_rows "the farewell screen after Escape" 1 23
    # The prompt's place: row 24, column 1 on Linux; the next line scrolls nothing away.
    expect "the farewell screen leaves the cursor where Linux does (column,row from 0): \
$(cursor linux) on Linux, $(cursor windows) under Wine" test "$(cursor linux)" = "$(cursor windows)"
    expect "the console's modes and cursor handed back as they were: $(head -n 1 modes.txt)" \
      grep -qx restored modes.txt
    expect "the program ended with status 0" grep -qx "status 0" modes.txt
  else
    fail "Escape at the start screen did not reach the farewell screen"
  fi
else
  fail "the start screen did not come"
fi

# The sequence typed after "-", twice to encrypt: not shown while it is typed, and the
# same bytes as Linux.
head -c 10000 /dev/urandom >typed.plain
"$linux" /e typed.plain typed.linux "Typed Säquence" </dev/null >/dev/null 2>&1
start_pane windows "$wine_line $modes $work/typed.txt $exe /e typed.plain typed.win -"
if await windows "Enter your Quindorall Sequence:"; then
  # Encrypting asks twice.
  for i in 1 2; do
    tmux send-keys -t windows -l "Typed Säquence"
    tmux send-keys -t windows Enter
    [ "$i" = 1 ] && await windows "once more"
  done
  for i in $(seq 300); do [ -s typed.txt ] && break; sleep 0.1; done
  expect "the sequence typed after - is not shown" bash -c "! tmux -S $socket capture-pane -p -t windows | grep -q Typed"
  expect "the sequence typed after - gives the Linux build's bytes" cmp -s typed.linux typed.win
  expect "the console's echo is back after the sequence was typed" grep -qx restored typed.txt
else
  fail "the prompt for the sequence did not come"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
