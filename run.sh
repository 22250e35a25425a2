#!/usr/bin/env bash
# Builds quindora and starts it, passing on any arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh --build-only
cmake -S . -B build -DQUINDORA_TESTS=OFF -DQUINDORA_BENCH=OFF >/dev/null
cmake --build build --target quindora -j"$(nproc)" >/dev/null
exec build/quindora "$@"
