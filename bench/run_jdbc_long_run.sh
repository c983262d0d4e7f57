#!/usr/bin/env bash
# The long run of the JDBC driver alone (jdbcbench.LongRun): a million mixed
# statements on four connections, some statements and result sets never
# closed, the engine heap and the resident memory printed every 100,000
# statements. The database lives in a scratch directory on the build disk.
# The JVM gets a heap of 256 MiB and four processors (its threads and
# collector included). Arguments go to the program, e.g. --statements
# 200000, --every 20000, --connections 2.
# Usage: bench/run_jdbc_long_run.sh [program arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release --target lomasql lomasql_jar jdbc_peers_bench -j 6 >/dev/null

build=build/release
scratch=$(mktemp -d "$PWD/$build/jdbc-long-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
classpath="$build/bench/jdbc/jdbc-peers-bench.jar:$build/java/com/loma/sql/lomasql.jar"

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)"
echo "java: $(java -version 2>&1 | head -1)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
java -Xmx256m -XX:ActiveProcessorCount=4 -Djava.library.path="$PWD/$build/sql_engine" \
  -cp "$classpath" jdbcbench.LongRun --dir "$scratch" "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
