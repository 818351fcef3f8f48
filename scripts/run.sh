#!/usr/bin/env bash
# Builds the release tree and starts Vantor with the given arguments. Without arguments it starts
# the simulated Velmar instrument: platform.conf gets the simulated board when it names none, and
# the screen shows in a desktop window when a display is reachable, headless otherwise.
# `scripts/run.sh -noscope` runs the instrument without any hardware.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target vantor vantor-sim
# The instrument's installation provides C:\scope; the program makes its sub-folders and the
# stored setups on its first start.
root="${VANTOR_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/vantor}"
mkdir -p "$root/drives/c/scope"
# The help that comes with Vantor, unless the root has its own.
for help in app/help/*/; do
  name=$(basename "$help")
  if [ ! -e "$root/drives/c/scope/help/$name" ]; then
    mkdir -p "$root/drives/c/scope/help"
    cp -r "$help" "$root/drives/c/scope/help/$name"
  fi
done
if [ $# -eq 0 ]; then
  conf="$root/platform.conf"
  if ! grep -Eq '^[[:space:]]*sim\.board[[:space:]]*=' "$conf" 2>/dev/null; then
    {
      echo "# The simulated Velmar instrument (scripts/run.sh wrote these lines)."
      echo "sim.board = velmar"
      echo "sim.model = 21"
    } >>"$conf"
    echo "run.sh: $conf now names the simulated Velmar board"
  fi
fi
exec build/release/app/vantor "$@"
