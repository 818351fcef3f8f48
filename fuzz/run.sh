#!/bin/sh
# Builds the command-language fuzz target with clang's libFuzzer and runs it.
#   fuzz/run.sh [seconds] [extra libFuzzer options...]
# New inputs go to build/fuzz/corpus; crashes to build/fuzz/ (crash-*, leak-*, timeout-*).
# Seeds worth keeping are copied by hand into fuzz/corpus, which the unit tests replay.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. fuzz/pxl_fuzz.cpp remote/lang/*.cpp remote/lang/testing/test_tree.cpp -o "$out/pxl_fuzz"
cd "$out"
exec ./pxl_fuzz corpus ../../fuzz/corpus -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 "$@"
