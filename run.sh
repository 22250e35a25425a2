#!/usr/bin/env bash
# Builds quindora and starts it in the caller's folder, passing on any arguments. The
# build's progress goes to standard error, so that standard output is the program's alone.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/deps.sh" --build-only >&2
# A build folder of its own, so its options never switch off the tests of ./test.sh.
cmake --log-level=WARNING -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DQUINDORA_BENCH=OFF >&2
cmake --build "$root/build-run" --target quindora -j"${JOBS:-$(nproc)}" >&2
exec "$root/build-run/quindora" "$@"
