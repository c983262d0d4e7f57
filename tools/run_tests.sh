#!/usr/bin/env bash
# The whole test run: release build + tests, sanitizer build + tests, the
# concurrency tests under ThreadSanitizer, Windows cross build + export check.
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

# The tests of the engine's paths that threads take at once, under
# ThreadSanitizer (a debug build that compacts at every last leave).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target lomasql_heap_tests lomasql_terms_tests jdbc_concurrency_tests \
  jdbc_closed_objects_tests
ctest --preset tsan -j "$jobs" -R '^(FastMutexSem|HeapThreads|TermsThreads|ListedTerms|Guard|ConcurrentUse|ClosedObjects)\.'

cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$jobs"
bash tools/check_windows_exports.sh build/windows-cross
