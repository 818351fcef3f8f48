#!/usr/bin/env bash
# Builds the release tree and starts Vantor with the given arguments (default: the simulated
# instrument).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target vantor
# The instrument's installation provides C:\scope; the program makes its sub-folders and the
# stored setups on its first start.
root="${VANTOR_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/vantor}"
mkdir -p "$root/drives/c/scope"
if [ $# -eq 0 ]; then set -- -noscope; fi
exec build/release/app/vantor "$@"
