#!/usr/bin/env bash
# Runs a command (a compiler, a linker or a test program: the build's launcher and the tests'
# emulator when configured with -DVANTOR_CPU_LOG=ON) and, when VANTOR_CPU_LOG names a file,
# appends one line to it: "<kind> <CPU seconds, user+system> <wall seconds> <name>". The CPU time
# is the command's and every process it waited for (the kernel's sum over this shell's waited-for
# children, as getrusage(RUSAGE_CHILDREN) gives it). The name is the object or program written (-o) for a compile or a link, and
# the ctest entry's name for a test program: <program>:<shard>/<shards> for a shard,
# the GoogleTest filter for an entry of its own. The command's exit status is kept.
if [ -z "${VANTOR_CPU_LOG:-}" ]; then
  exec "$@"
fi
# Everything below is bash's own (no process of its own), so that the record costs next to
# nothing beside a compile.
start=${EPOCHREALTIME/[.,]/}
"$@"
rc=$?
end=${EPOCHREALTIME/[.,]/}

# The children's user and system time in hundredths of a second (the kernel's clock ticks for
# user space): fields 16 and 17 of this shell's /proc/<pid>/stat (read without a subshell, whose
# children they would not be).
read -r -a stat </proc/$$/stat
ticks=$(( ${stat[15]:-0} + ${stat[16]:-0} ))
wall=$(( (end - start) / 10000 ))

out= filter= c= list=
prev=
for a in "$@"; do
  [ "$prev" = -o ] && out=$a
  case $a in
    -c) c=yes ;;
    --gtest_list_tests) list=yes ;;
    --gtest_filter=*) filter=${a#--gtest_filter=} ;;
  esac
  prev=$a
done
if [ -n "$out" ]; then
  kind=link name=$out
  [ -n "$c" ] && kind=compile
elif [ -n "$list" ]; then
  kind=discover name=${1##*/}
elif [ -n "$filter" ] && [ "${filter#-}" = "$filter" ] && [ -z "${GTEST_SHARD_INDEX:-}" ]; then
  kind=test name=$filter  # an entry of its own, named by its filter
else
  kind=test name="${1##*/}:$((${GTEST_SHARD_INDEX:-0} + 1))/${GTEST_TOTAL_SHARDS:-1}"
fi
printf '%s %d.%02d %d.%02d %s\n' "$kind" $((ticks / 100)) $((ticks % 100)) \
  $((wall / 100)) $((wall % 100)) "$name" >>"$VANTOR_CPU_LOG" 2>/dev/null || true
exit "$rc"
