#!/usr/bin/env bash
# Installs what is missing, builds every module and test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Arguments go to ctest (e.g. -R Measure).
# At its end it reports where the time went: the build's and the tests' wall and CPU time, and the
# ten costliest build units and test entries by CPU time (user+system, recorded by
# scripts/cpu_log.sh through the VANTOR_CPU_LOG option). The exit status is the build's when it fails, else ctest's; the
# report never changes it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
build=build/test
report_top=10
# Every compile, link and test program appends its CPU time here (scripts/cpu_log.sh).
mkdir -p "$build"
export VANTOR_CPU_LOG="$PWD/$build/cpu.log"
: >"$VANTOR_CPU_LOG"

# Wall clock in seconds (with fractions where the shell has them).
wall_now() {
  if [ -n "${EPOCHREALTIME:-}" ]; then
    echo "${EPOCHREALTIME/,/.}"
  else
    date +%s
  fi
}

# CPU seconds (user and system) of this shell's finished children, which include every process
# they waited for (compilers under ninja, tests under ctest), stored in the variable named by $1.
# 'times' must run in this shell, not in a subshell, so its output goes through a file.
times_file=$(mktemp 2>/dev/null || echo "/tmp/vantor-test-times.$$")
child_cpu() {
  times >"$times_file" 2>/dev/null || true
  printf -v "$1" '%s' "$(awk 'NR == 2 {
         n = split($0, f, /[ \t]+/); s = 0
         for (i = 1; i <= n; i++) {
           if (f[i] == "") continue
           split(f[i], p, "m"); sub(/s$/, "", p[2]); s += p[1] * 60 + p[2]
         }
         printf "%.1f", s
       }' "$times_file" 2>/dev/null || true)"
}

# ccache's hit and miss counters, "hits misses", or nothing without ccache.
ccache_counts() {
  command -v ccache >/dev/null 2>&1 || return 0
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { h += $2 }
    $1 == "cache_miss" { m += $2 }
    END { if (NR) print h + 0, m + 0 }'
}

build_log="$build/build-output.log"
cc_before=$(ccache_counts || true)
build_wall0=$(wall_now); child_cpu build_cpu0
build_rc=0
{
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_TESTS=ON \
        -DVANTOR_CPU_LOG=ON &&
    cmake --build "$build" -j "$jobs"
} 2>&1 | tee "$build_log" || build_rc=$?
build_wall1=$(wall_now); child_cpu build_cpu1
cc_after=$(ccache_counts || true)

test_rc=0
tests_ran=no
if [ "$build_rc" -eq 0 ]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  test_wall0=$(wall_now); child_cpu test_cpu0
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 120 "$@" || test_rc=$?
  test_wall1=$(wall_now); child_cpu test_cpu1
  tests_ran=yes
fi

# The report. Nothing in it may fail the run: every step is allowed to come up empty.
report() {
  local units
  echo
  echo "==== CI report: where the time went ($jobs jobs) ===="
  units=$(grep -c 'Building C\(XX\)\? object' "$build_log" 2>/dev/null || true)
  awk -v w0="$build_wall0" -v w1="$build_wall1" -v c0="$build_cpu0" -v c1="$build_cpu1" -v u="${units:-0}" '
    BEGIN {
      printf "build: %.0f s wall, %.0f CPU-s, %d translation units compiled", w1 - w0, c1 - c0, u
      if (u > 0) printf " (%.2f CPU-s per unit, link included)", (c1 - c0) / u
      printf "\n"
    }'
  echo "$cc_before $cc_after" | awk 'NF == 4 { printf "ccache: %d hits, %d misses\n", $3 - $1, $4 - $2 }'
  # The log's lines: <kind> <CPU-s> <wall s> <name>, kind compile, link, test or discover.
  local log="$VANTOR_CPU_LOG"
  if [ -s "$log" ]; then
    awk '$1 == "compile" || $1 == "link" { n[$1]++; c[$1] += $2 }
         END { printf "build units: %d compiles %.0f CPU-s, %d links %.0f CPU-s\n",
                      n["compile"], c["compile"], n["link"], c["link"] }' "$log"
    echo "the $report_top costliest build units (CPU-s, wall s):"
    awk '$1 == "compile" || $1 == "link"' "$log" | sort -rn -k2,2 | head -n "$report_top" |
      awk '{ printf "  %8.1f %8.1f  %-7s %s\n", $2, $3, $1, $4 }'
  fi
  [ "$tests_ran" = yes ] || { echo "tests: not run (the build failed)"; return 0; }
  local last="$build/Testing/Temporary/LastTest.log" timings
  timings=$(awk '
      /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name) }
      /^Test time = / { t = $0; sub(/^Test time = */, "", t); sub(/ sec.*/, "", t); print t, name }
    ' "$last" 2>/dev/null | sort -rn -k1,1 || true)
  awk -v w0="$test_wall0" -v w1="$test_wall1" -v c0="$test_cpu0" -v c1="$test_cpu1" \
      -v n="$(printf '%s\n' "$timings" | grep -c . || true)" '
    BEGIN {
      printf "tests: %.0f s wall, %.0f CPU-s, %d test entries (processes)", w1 - w0, c1 - c0, n
      if (n > 0) printf " (%.2f CPU-s per entry)", (c1 - c0) / n
      printf "\n"
    }'
  if [ -s "$log" ] && grep -q '^test ' "$log"; then
    awk '$1 == "test" { n++; c += $2 } $1 == "discover" { dn++; dc += $2 }
         END { printf "test programs: %d runs %.0f CPU-s; listing their tests: %d runs %.0f CPU-s\n",
                      n, c, dn, dc }' "$log"
    echo "the $report_top costliest test entries (CPU-s, wall s):"
    awk '$1 == "test"' "$log" | sort -rn -k2,2 | head -n "$report_top" |
      awk '{ printf "  %8.1f %8.1f  %s\n", $2, $3, $4 }'
  else
    echo "the $report_top most expensive test entries (wall seconds):"
    printf '%s\n' "$timings" | head -n "$report_top" | awk 'NF { printf "  %8.2f  %s\n", $1, substr($0, index($0, " ") + 1) }'
  fi
  echo "===="
}
(set +eu; report) || echo "(the CI report could not be completed)"
rm -f "$times_file" 2>/dev/null || true

if [ "$build_rc" -ne 0 ]; then
  exit "$build_rc"
fi
exit "$test_rc"
