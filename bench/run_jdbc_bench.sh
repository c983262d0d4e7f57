#!/usr/bin/env bash
# The JDBC driver next to H2, HSQLDB, Derby and the SQLite JDBC driver in one
# JVM, each in a scratch directory of its own on the build disk (not tmpfs, so
# that syncs cost what they cost). Peers whose Debian package is missing are
# skipped. Arguments go to the program, e.g. --rows 1000000, --only point,
# --peers h2,derby, --shipped-defaults, --reader-waits (a reader next to 1, 4
# and 8 committing writers on one table, then a writer next to 6 and 8
# readers of a join, this driver alone).
# The engine's page cache is set to 256 MiB (-Dlomasql.pageCacheKB; 32 MiB
# unless set), room for the files of the 1,000,000-row table, as HSQLDB keeps
# its memory tables in the Java heap.
# Usage: bench/run_jdbc_bench.sh [program arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release --target lomasql lomasql_jar jdbc_peers_bench -j "$(nproc)" >/dev/null

build=build/release
scratch=$(mktemp -d "$PWD/$build/jdbc-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
classpath="$build/bench/jdbc/jdbc-peers-bench.jar:$build/java/com/loma/sql/lomasql.jar"
for jar in h2 hsqldb derby sqlite-jdbc; do
  [ -f "/usr/share/java/$jar.jar" ] && classpath="$classpath:/usr/share/java/$jar.jar"
done

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)"
echo "java: $(java -version 2>&1 | head -1)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
java -Xmx2g -Dlomasql.pageCacheKB=262144 -Dderby.stream.error.file="$scratch/derby.log" \
  -Djava.library.path="$PWD/$build/sql_engine:/usr/lib/x86_64-linux-gnu/jni" \
  -cp "$classpath" jdbcbench.JdbcPeersBench --dir "$scratch" "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
