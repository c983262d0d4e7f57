#!/usr/bin/env bash
# The whole test run: release build + tests, sanitizer build + tests,
# Windows cross build + export check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --preset sanitize -j "$jobs"

cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$jobs"
bash tools/check_windows_exports.sh build/windows-cross
