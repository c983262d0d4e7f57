#!/usr/bin/env bash
# The engine next to its peers in one run, merged into one table of ratios
# (engine / peer, below 1 the engine is faster) with the machine and its
# load: at each row count, natively next to SQLite's C API (engine_vs_sqlite)
# and through java.sql next to H2, HSQLDB, Derby and the SQLite JDBC driver in
# one JVM (JdbcPeersBench; peers whose Debian package is missing are
# skipped); then the store benchmark (table files and indexes alone, no SQL).
# The engine's page cache is set to 256 MiB (-Dlomasql.pageCacheKB; 32 MiB
# unless set), room for the files of the 1,000,000-row table, as HSQLDB keeps
# its memory tables in the Java heap.
# Usage: bench/run_engine_bench.sh [--native | --jdbc] [--only TEXT]... [--limit SECONDS] [rows ...]
#        bench/run_engine_bench.sh --reporting [--scale S] [--only TEXT]... [--plans]
#                                  [--primary-keys] [--sqlite-wal]
#   rows default to 100000 1000000 (the larger takes minutes); --only picks
#   the cases whose names hold TEXT in either part and skips the store
#   benchmark; --limit goes to engine_vs_sqlite; --native or --jdbc runs
#   that part alone. --reporting runs the reporting workload alone (nine
#   queries over a TPC-H-shaped schema, LINEITEM about 600,000 rows at scale
#   1, the default; --scale 0.1 is a quick run) through java.sql next to the
#   same peers, each query cancelled after 60 s; --plans prints the engine's
#   plan of each query first; --primary-keys has the peers declare each
#   table's key as its PRIMARY KEY (SQLite's then its row id), --sqlite-wal
#   runs the SQLite driver in WAL mode.
set -euo pipefail
cd "$(dirname "$0")/.."
only=()
limit=()
sizes=()
native=1
jdbc=1
reporting=0
reporting_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --reporting) reporting=1; native=0; jdbc=0; shift ;;
    --scale) reporting_args+=(--scale "$2"); shift 2 ;;
    --plans) reporting_args+=(--plans); shift ;;
    --primary-keys|--sqlite-wal) reporting_args+=("$1"); shift ;;
    --only) only+=(--only "$2"); shift 2 ;;
    --limit) limit=(--limit "$2"); shift 2 ;;
    --native) jdbc=0; shift ;;
    --jdbc) native=0; shift ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)

build=build/release
cmake --preset release >/dev/null
targets=()
[ $native -eq 0 ] || targets+=(sql_engine_store_bench engine_vs_sqlite)
[ $jdbc -eq 0 ] && [ $reporting -eq 0 ] || targets+=(lomasql lomasql_jar jdbc_peers_bench)
cmake --build $build --target "${targets[@]}" -j "$(nproc)" >/dev/null

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)"
[ $jdbc -eq 0 ] && [ $reporting -eq 0 ] || echo "java: $(java -version 2>&1 | head -1)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# On the build disk, not tmpfs, so that syncs cost what they cost.
out=$(mktemp -d "$PWD/$build/engine-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
classpath="$build/bench/jdbc/jdbc-peers-bench.jar:$build/java/com/loma/sql/lomasql.jar"
for jar in h2 hsqldb derby sqlite-jdbc; do
  [ -f "/usr/share/java/$jar.jar" ] && classpath="$classpath:/usr/share/java/$jar.jar"
done
if [ $reporting -eq 1 ]; then
  mkdir -p "$out/reporting"
  status=0
  java -Xmx3g -Dlomasql.pageCacheKB=262144 -Dderby.stream.error.file="$out/derby.log" \
    -Djava.library.path="$PWD/$build/sql_engine:/usr/lib/x86_64-linux-gnu/jni" -cp "$classpath" \
    jdbcbench.JdbcPeersBench --reporting --dir "$out/reporting" ${reporting_args[@]+"${reporting_args[@]}"} \
    ${only[@]+"${only[@]}"} || status=$?
  echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
  exit $status
fi
for rows in "${sizes[@]}"; do
  if [ $native -eq 1 ]; then
    $build/bench/engine_vs_sqlite/engine_vs_sqlite ${only[@]+"${only[@]}"} ${limit[@]+"${limit[@]}"} --tsv "$rows" \
      "$out/native" >"$out/native-$rows.tsv"
    rm -rf "$out/native"
  fi
  if [ $jdbc -eq 1 ]; then
    mkdir -p "$out/jdbc"
    java -Xmx3g -Dlomasql.pageCacheKB=262144 -Dderby.stream.error.file="$out/derby.log" \
      -Djava.library.path="$PWD/$build/sql_engine:/usr/lib/x86_64-linux-gnu/jni" -cp "$classpath" \
      jdbcbench.JdbcPeersBench --dir "$out/jdbc" --rows "$rows" ${only[@]+"${only[@]}"} --tsv >"$out/jdbc-$rows.tsv"
    rm -rf "$out/jdbc"
  fi
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
first=${sizes[0]}
[ $native -eq 0 ] || head -1 "$out/native-$first.tsv" | sed 's/^# engine_vs_sqlite: [0-9]* rows, /native: /'
if [ $jdbc -eq 1 ]; then
  echo "java.sql, durability mode of each engine:"
  grep -v '^# rows' "$out/jdbc-$first.tsv" | sed -n 's/^# \(.*\) loaded in .*/  \1/p; s/^# \(skipped .*\)/  \1/p' | sed 's/ *$//'
fi
echo

python3 - "$out" "${sizes[@]}" <<'EOF'
import os, sys
out, sizes = sys.argv[1], sys.argv[2:]
def time_text(s):
    if s < 1e-3: return "%.2f us" % (s * 1e6)
    if s < 1: return "%.2f ms" % (s * 1e3)
    return "%.2f s" % s
# (case, peer) -> {rows: (engine seconds or None when cancelled, peer seconds, "same" or "differ")}
keys, table = [], {}
def add(key, n, engine, peer, same):
    if key not in table:
        keys.append(key)
        table[key] = {}
    table[key][n] = (engine, peer, same)
for part in ("native", "jdbc"):
    for n in sizes:
        path = f"{out}/{part}-{n}.tsv"
        if not os.path.exists(path): continue
        for line in open(path):
            if line.startswith("#"): continue
            f = line.rstrip("\n").split("\t")
            if part == "native":
                name, engine, lite, rows, same = f
                add((name, "SQLite C API"), n, None if engine == "cancelled" else float(engine), float(lite), same)
            else:
                name, peer, engine, other, same = f
                add(("java.sql: " + name, peer), n, float(engine), float(other), same)
head = "%-62s %-13s" % ("case (time per operation)", "peer")
for n in sizes: head += " | %31s" % (f"{int(n):,} rows: engine    peer  ratio")
print(head)
for key in keys:
    line = "%-62s %-13s" % key
    for n in sizes:
        if n not in table[key]:
            line += " | %31s" % "-"
            continue
        engine, peer, same = table[key][n]
        mark = " !" if same != "same" else "  "
        if engine is None:
            line += " | %10s %10s %7s%s" % ("cancelled", time_text(peer), "-", mark)
        else:
            line += " | %10s %10s %7.2f%s" % (time_text(engine), time_text(peer), engine / peer, mark)
    print(line)
if any(v[2] != "same" for t in table.values() for v in t.values()):
    print("!: the engines' results differ")
if any(v[0] is None for t in table.values() for v in t.values()):
    print("cancelled: the engine's query ran past the time limit (engine_vs_sqlite --limit)")
EOF

if [ $native -eq 1 ] && [ ${#only[@]} -eq 0 ]; then
  echo
  echo "store level (table files and indexes, no SQL):"
  $build/bench/sql_engine_store/sql_engine_store_bench 2>/dev/null
fi
