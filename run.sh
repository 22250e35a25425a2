#!/usr/bin/env bash
# Builds quindora and starts it, passing on any arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh --build-only
# A build folder of its own, so its options never switch off the tests of ./test.sh.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DQUINDORA_TESTS=OFF -DQUINDORA_BENCH=OFF >/dev/null
cmake --build build-run --target quindora -j"$(nproc)" >/dev/null
exec build-run/quindora "$@"
