#!/usr/bin/env bash
# A long run of the killed-JVM durability test through java.sql. Arguments
# go to the test, e.g. --seed 1 --seeds 50 --rounds 20; without them it is
# the bounded CI run.
# Usage: tools/run_jdbc_kill.sh [--seed S] [--seeds K] [--rounds R]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release --target lomasql lomasql_jar lomasql_jdbc_jvm_test -j "$(nproc)" >/dev/null
build=build/release
classpath="$build/tests/sql_engine/jdbc/lomasql-jdbc-jvm-test.jar:$build/java/com/loma/sql/lomasql.jar"
java -Djava.library.path="$PWD/$build/sql_engine" -cp "$classpath" com.loma.sql.JdbcKillTest "$@"
