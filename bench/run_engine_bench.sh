#!/usr/bin/env bash
# The engine's benchmarks in one run: the store benchmark and the engine next
# to SQLite on the same data, with the machine they ran on.
# Usage: bench/run_engine_bench.sh [rows ...]   (default: 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release --target sql_engine_store_bench engine_vs_sqlite -j "$(nproc)" >/dev/null

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
build/release/bench/sql_engine_store/sql_engine_store_bench 2>/dev/null
for rows in "${@:-100000}"; do
  echo
  build/release/bench/engine_vs_sqlite/engine_vs_sqlite "$rows"
done
