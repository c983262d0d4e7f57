#!/usr/bin/env bash
# The engine's benchmarks in one run: the engine next to SQLite on the same
# data at each row count, merged into one table of ratios (engine / SQLite,
# below 1 the engine is faster), with the machine and its load; then the
# store benchmark (table files and indexes alone, no SQL).
# Usage: bench/run_engine_bench.sh [--only TEXT]... [--limit SECONDS] [rows ...]
#   rows default to 100000 1000000 (the larger takes minutes); --only and
#   --limit go to engine_vs_sqlite; --only skips the store benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
only=()
limit=()
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only+=(--only "$2"); shift 2 ;;
    --limit) limit=(--limit "$2"); shift 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)

cmake --preset release >/dev/null
cmake --build build/release --target sql_engine_store_bench engine_vs_sqlite -j "$(nproc)" >/dev/null

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for rows in "${sizes[@]}"; do
  build/release/bench/engine_vs_sqlite/engine_vs_sqlite ${only[@]+"${only[@]}"} ${limit[@]+"${limit[@]}"} --tsv "$rows" >"$out/$rows.tsv"
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
head -1 "$out/${sizes[0]}.tsv" | sed 's/^# engine_vs_sqlite: [0-9]* rows, /engine_vs_sqlite: /'
echo

python3 - "$out" "${sizes[@]}" <<'EOF'
import sys
out, sizes = sys.argv[1], sys.argv[2:]
def time_text(s):
    if s < 1e-3: return "%.2f us" % (s * 1e6)
    if s < 1: return "%.2f ms" % (s * 1e3)
    return "%.2f s" % s
cases, table = [], {}
for n in sizes:
    for line in open(f"{out}/{n}.tsv"):
        if line.startswith("#"): continue
        name, engine, lite, rows, same = line.rstrip("\n").split("\t")
        if name not in table:
            cases.append(name)
            table[name] = {}
        table[name][n] = (None if engine == "cancelled" else float(engine), float(lite), same)
head = "%-62s" % "case (time per operation)"
for n in sizes: head += " | %31s" % (f"{int(n):,} rows: engine  SQLite  ratio")
print(head)
for name in cases:
    line = "%-62s" % name
    for n in sizes:
        if n not in table[name]:
            line += " | %31s" % "-"
            continue
        engine, lite, same = table[name][n]
        mark = " !" if same != "same" else "  "
        if engine is None:
            line += " | %10s %10s %7s%s" % ("cancelled", time_text(lite), "-", mark)
        else:
            line += " | %10s %10s %7.2f%s" % (time_text(engine), time_text(lite), engine / lite, mark)
    print(line)
if any(v[2] != "same" for t in table.values() for v in t.values()):
    print("!: the engines' results differ")
if any(v[0] is None for t in table.values() for v in t.values()):
    print("cancelled: the engine's query ran past the time limit (engine_vs_sqlite --limit)")
EOF

if [ ${#only[@]} -eq 0 ]; then
  echo
  echo "store level (table files and indexes, no SQL):"
  build/release/bench/sql_engine_store/sql_engine_store_bench 2>/dev/null
fi
