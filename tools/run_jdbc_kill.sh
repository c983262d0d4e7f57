#!/usr/bin/env bash
# A long run of the java.sql durability and isolation tests. Arguments go to
# the killed-JVM test, e.g. --seed 1 --seeds 50 --rounds 20; with --isolation
# first, the rest go to the multi-connection isolation test, e.g.
# --isolation --seed 1 --seeds 20 --transfers 400. Without arguments it is
# the bounded CI run of the killed-JVM test.
# Usage: tools/run_jdbc_kill.sh [--isolation [--readers join|union|both]] [--seed S] [--seeds K]
#        [--rounds R | --transfers N]
set -euo pipefail
cd "$(dirname "$0")/.."
test=com.loma.sql.JdbcKillTest
if [[ "${1:-}" == "--isolation" ]]; then
  test=com.loma.sql.JdbcIsolationTest
  shift
fi
cmake --preset release >/dev/null
cmake --build build/release --target lomasql lomasql_jar lomasql_jdbc_jvm_test -j "$(nproc)" >/dev/null
build=build/release
classpath="$build/tests/sql_engine/jdbc/lomasql-jdbc-jvm-test.jar:$build/java/com/loma/sql/lomasql.jar"
java -Djava.library.path="$PWD/$build/sql_engine" -cp "$classpath" "$test" "$@"
