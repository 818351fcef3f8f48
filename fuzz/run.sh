#!/bin/sh
# Builds a fuzz target with clang's libFuzzer and runs it.
#   fuzz/run.sh [target] [seconds] [extra libFuzzer options...]
# Targets: pxl (the default) the command-language scanner and parser; wfm the waveform file
# readers (binary and text), built with the instrument's libraries in build/fuzz-wfm; cmd the
# whole instrument command set with the settings in-process, built in build/fuzz-wfm as well;
# gpib the GPIB card driver's requests and interrupts against a simulated card (build/fuzz-wfm);
# scope random requests to the simulated scope device and the board drivers behind it
# (build/fuzz-wfm);
# mask the mask file reader and its SETUP block runner over a recording session (build/fuzz-wfm);
# web the web pages' member dispatch and path building, without the instrument (build/fuzz-wfm);
# uxtend the user menu extension file parser (build/fuzz-wfm);
# report the measure-all program's reply, function-definition and unit parsing over whole passes.
# New inputs go to build/fuzz/corpus (build/fuzz/wfm-corpus, build/fuzz/cmd-corpus, whose seeds
# are fuzz/corpus/cmd); crashes to build/fuzz/ (crash-*,
# leak-*, timeout-*). Seeds worth keeping are copied by hand into fuzz/corpus (fuzz/corpus/wfm),
# which the unit tests replay.
set -eu
cd "$(dirname "$0")/.."
target=pxl
case "${1:-}" in
  pxl|wfm|cmd|gpib|scope|mask|report|web|uxtend) target=$1; shift ;;
esac
seconds=${1:-60}
[ $# -gt 0 ] && shift
out=build/fuzz
mkdir -p "$out/corpus" "$out/wfm-corpus" "$out/cmd-corpus" "$out/gpib-corpus" "$out/mask-corpus" \
  "$out/report-corpus" "$out/web-corpus" "$out/uxtend-corpus" "$out/scope-corpus"
if [ "$target" = wfm ] || [ "$target" = cmd ] || [ "$target" = gpib ] || [ "$target" = mask ] ||
   [ "$target" = scope ] ||
   [ "$target" = web ] || [ "$target" = uxtend ]; then
  cmake -S . -B build/fuzz-wfm -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DVANTOR_TESTS=OFF -DVANTOR_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -Wno-invalid-constexpr"
  cmake --build build/fuzz-wfm -j 3 --target "${target}_fuzz"
  cd "$out"
  if [ "$target" = mask ]; then
    exec ../fuzz-wfm/mask_fuzz mask-corpus -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 "$@"
  fi
  if [ "$target" = uxtend ]; then
    exec ../fuzz-wfm/uxtend_fuzz uxtend-corpus -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 "$@"
  fi
  if [ "$target" = web ]; then
    exec ../fuzz-wfm/web_fuzz web-corpus -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 "$@"
  fi
  if [ "$target" = scope ]; then
    exec ../fuzz-wfm/scope_fuzz scope-corpus -max_total_time="$seconds" -max_len=1024 -timeout=10 \
      -rss_limit_mb=4096 "$@"
  fi
  if [ "$target" = gpib ]; then
    exec ../fuzz-wfm/gpib_fuzz gpib-corpus -max_total_time="$seconds" -max_len=1024 -timeout=10 \
      -rss_limit_mb=2048 "$@"
  fi
  if [ "$target" = cmd ]; then
    exec ../fuzz-wfm/cmd_fuzz cmd-corpus ../../fuzz/corpus/cmd -max_total_time="$seconds" \
      -max_len=256 -timeout=10 \
      -rss_limit_mb=2048 "$@"
  fi
  exec ../fuzz-wfm/wfm_fuzz wfm-corpus ../../fuzz/corpus/wfm -max_total_time="$seconds" \
    -max_len=65536 -timeout=10 -rss_limit_mb=2048 "$@"
fi
if [ "$target" = report ]; then
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I. fuzz/report_fuzz.cpp tools/deruduro/report.cpp -o "$out/report_fuzz"
  cd "$out"
  exec ./report_fuzz report-corpus -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 "$@"
fi
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. fuzz/pxl_fuzz.cpp remote/lang/*.cpp remote/lang/testing/test_tree.cpp -o "$out/pxl_fuzz"
cd "$out"
exec ./pxl_fuzz corpus ../../fuzz/corpus -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 "$@"
