#!/usr/bin/env bash
# The coverage-guided fuzz targets store_fuzz, parser_fuzz and exec_fuzz,
# side by side for a bounded time each (default 60 seconds), from the fixed
# seed corpus their replay programs write, with a fixed random seed. They
# are built with clang in build/fuzz, where every engine layer is
# instrumented and sanitized (AddressSanitizer with leak detection,
# UndefinedBehaviorSanitizer) as the targets are, and any report ends a
# run. A crash, sanitizer report, leak, hang or run out of memory fails the
# whole run; the input that did it and the target's output stay in
# build/fuzz/findings.
# Usage: tools/run_fuzz_targets.sh [seconds per target]   (JOBS=n: build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
build=build/fuzz
targets=(store_fuzz parser_fuzz exec_fuzz)
declare -A folder=([store_fuzz]=foundation/store/fuzz [parser_fuzz]=sql/parser/fuzz [exec_fuzz]=sql/exec/fuzz)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOMASQL_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" "${targets[@]/%/_replay}"

findings="$build/findings"
rm -rf "$findings" "$build/corpus"
mkdir -p "$findings"
# The execution target makes a database for every input in the temporary
# directory: in memory where there is room, which is several times faster.
scratch=""
if [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 1048576 ]; then
  scratch=$(mktemp -d /dev/shm/lomasql-fuzz.XXXXXX)
else
  scratch=$(mktemp -d "$PWD/$build/tmp.XXXXXX")
fi
pids=()
# A run left early stops the targets still running (a reaped one is no longer listed).
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  bin="$build/tests/sql_engine/${folder[$t]}"
  seeds="$build/corpus/$t/seeds"
  found="$build/corpus/$t/found"  # what the run adds; the seeds stay as written
  mkdir -p "$found"
  "$bin/${t}_replay" --write-seeds "$seeds" >/dev/null
  TMPDIR="$scratch" "$bin/$t" -seed=1 -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "$found" "$seeds" >"$findings/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  ran=0
  wait "${pids[$i]}" || ran=$?
  unset "pids[$i]"
  if [ $ran -eq 0 ]; then
    echo "$t: $(grep -m1 -E '^Done [0-9]+ runs' "$findings/$t.log" || echo 'done')"
  else
    status=1
    echo "$t FAILED; its output ($findings/$t.log) ends:"
    tail -n 60 "$findings/$t.log"
    ls "$findings"/"$t"-* 2>/dev/null || true
  fi
done
exit $status
