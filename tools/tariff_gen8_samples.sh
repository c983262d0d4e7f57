#!/usr/bin/env bash
# Runs the tarvo8 sample contracts (tools/samples/tarvo8_<tariff>.txt, one
# for each of the tariffs 2004, 2008 and 2009) through the JNI method of the
# kernels with the Java demo, after a release build of the kernels. With the
# placeholder tables the premiums are not the insurer's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target tarvo tarvo8 tarvokf tarvo_kernels_jar kernel_demo_jar >/dev/null
for sample in tools/samples/tarvo8_*.txt; do
  echo "== $sample"
  java "-Djava.library.path=$build/tariff_current:$build/tariff_gen8:$build/tariff_fleet" \
    -cp "$build/java/kernel-demo.jar:$build/java/tarvo-kernels.jar" KernelDemo "$sample" |
    sed -n '/TARVO8/,/outputs/p'
done
