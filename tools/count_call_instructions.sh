#!/usr/bin/env bash
# Instructions per tarvo_msg call of a kernel library on a sample contract,
# counted by callgrind as (count of 300 calls - count of 100 calls) / 200, so
# loading and start-up cancel out. glibc's string functions are pinned to
# their plain forms (no rep-stosb memset), so each instruction counts once.
# usage: tools/count_call_instructions.sh <build dir> <library target dir/lib> <sample>...
#   e.g. tools/count_call_instructions.sh build/release tariff_current/libtarvo.so \
#        tools/samples/tarvo_202010_liability.txt
set -euo pipefail
build=$1
library=$build/$2
shift 2
loop=$build/bench/kernels/kernel_call_loop
export GLIBC_TUNABLES=glibc.cpu.hwcaps=-ERMS
count() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$loop" "$library" "$1" "$2" >/dev/null 2>&1
  callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}'
  rm -f "$out"
}
for sample in "$@"; do
  low=$(count "$sample" 100)
  high=$(count "$sample" 300)
  echo "$(basename "$sample"): $(( (high - low) / 200 )) instructions per call" \
       "($("$loop" "$library" "$sample" 1))"
done
