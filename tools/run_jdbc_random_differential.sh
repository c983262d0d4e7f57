#!/usr/bin/env bash
# A long run of the java.sql random differential test: this driver next to
# the SQLite JDBC driver (Debian libxerial-sqlite-jdbc-java) on random tables,
# queries, prepared runs and changes. Arguments go to the test, e.g.
# --seed 1 --seeds 200 --queries 300; without them it is the bounded CI run.
# Usage: tools/run_jdbc_random_differential.sh [--seed S] [--seeds K] [--queries N]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release --target lomasql lomasql_jar lomasql_jdbc_jvm_test -j "$(nproc)" >/dev/null
build=build/release
java -Djava.library.path="$PWD/$build/sql_engine:/usr/lib/x86_64-linux-gnu/jni" \
  -cp "$build/tests/sql_engine/jdbc/lomasql-jdbc-jvm-test.jar:$build/java/com/loma/sql/lomasql.jar:/usr/share/java/sqlite-jdbc.jar" \
  com.loma.sql.JdbcRandomDifferentialTest "$@"
