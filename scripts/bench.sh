#!/usr/bin/env bash
# Builds and runs the benchmarks (release build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_TESTS=OFF -DVANTOR_BENCH=ON >/dev/null
cmake --build build/bench -j "$jobs"
for b in build/bench/bench/*_bench; do [ -x "$b" ] && "$b" "$@"; done
