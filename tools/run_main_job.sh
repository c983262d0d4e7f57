#!/usr/bin/env bash
# The main job: set up a fresh machine, build the three kernel libraries
# (release), then run each kernel on the sample input tools/samples/kin.txt
# twice: through its JNI method from a small Java program, and through its
# stand-alone file harness (kin.txt -> kout.txt in a scratch directory).
# Prints result code, message and outputs of every run. Then the SQL
# engine's quick-start program of the README (java.sql: connect, create a
# table, insert, commit, query) over a fresh database directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install_deps.sh
jobs=$(nproc)
build=build/release
sample=$PWD/tools/samples/kin.txt

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target \
  tarvo tarvo8 tarvokf tarvo_harness tarvo8_harness tarvokf_harness tarvo_kernels_jar kernel_demo_jar

echo "== JNI: one JVM loads all three kernel libraries"
java "-Djava.library.path=$build/tariff_current:$build/tariff_gen8:$build/tariff_fleet" \
  -cp "$build/java/kernel-demo.jar:$build/java/tarvo-kernels.jar" KernelDemo "$sample"

echo "== JNI: each kernel's own sample contracts (tools/samples/<library>_*.txt)"
echo "   (placeholder tariff tables unless built with TARVO_TARIFF_DATA_DIR: these premiums are NOT real ones)"
for s in tools/samples/tarvo_*.txt tools/samples/tarvo8_*.txt tools/samples/tarvokf_*.txt; do
  [ -e "$s" ] || continue
  lib=$(basename "$s"); lib=${lib%%_*}
  java "-Djava.library.path=$build/tariff_current:$build/tariff_gen8:$build/tariff_fleet" \
    -cp "$build/java/kernel-demo.jar:$build/java/tarvo-kernels.jar" KernelDemo "$s" "${lib^^}"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for harness in tariff_current/tarvo_harness tariff_gen8/tarvo8_harness tariff_fleet/tarvokf_harness; do
  echo "== file harness: $(basename "$harness") on kin.txt"
  rm -f "$scratch"/kout.txt
  cp "$sample" "$scratch/kin.txt"
  status=0
  (cd "$scratch" && "$root/$build/$harness") || status=$?
  echo "  exit status $status"
  if [ -f "$scratch/kout.txt" ]; then
    # kout.txt: code, message (Windows-1252), then the outputs on success.
    iconv -f WINDOWS-1252 -t UTF-8 "$scratch/kout.txt" | sed 's/^/  kout.txt | /'
  fi
done

echo "== SQL engine: the README's quick-start program over a fresh database directory"
cmake --build --preset release -j "$jobs" --target lomasql lomasql_jar sql_quick_start_jar
mkdir "$scratch/database"
java "-Djava.library.path=$build/sql_engine" \
  -cp "$build/java/sql-quick-start.jar:$build/java/com/loma/sql/lomasql.jar" SqlQuickStart "$scratch/database"
