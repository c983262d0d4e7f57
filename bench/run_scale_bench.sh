#!/usr/bin/env bash
# The scale benchmark in one command: builds scale_vs_sqlite with the release
# preset and runs it pinned to three cores (12-14, or the cores SCALE_CORES
# names), with the machine named first; the arguments go to the program.
# Usage: bench/run_scale_bench.sh [--rows N[,N...]] [--only TEXT]... [--runs N] [--heap-kb N] [--limit S] ...
#   rows default to 100000,1000000 (some minutes); --rows 5000000 takes longer.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release --target scale_vs_sqlite -j 4 >/dev/null
cores=${SCALE_CORES:-12-14}
echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr); pinned to cores $cores"
echo "build: $(git rev-parse --short HEAD)"
exec taskset -c "$cores" build/release/bench/sql_scale/scale_vs_sqlite "$@"
