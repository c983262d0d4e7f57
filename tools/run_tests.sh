#!/usr/bin/env bash
# The whole test run: release build + tests, sanitizer build + tests, the
# fuzz targets for a minute each, the
# concurrency tests under ThreadSanitizer, Windows cross build + export and
# load-time check, the kernel DLLs against the Linux libraries and the
# engine's tests for 32-bit Windows under wine.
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

# The coverage-guided fuzz targets, a minute each side by side, in a clang
# build whose engine layers are sanitized as the targets are.
bash tools/run_fuzz_targets.sh 60

# The tests of the engine's paths that threads take at once, under
# ThreadSanitizer (a debug build that compacts at every last leave).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target lomasql_heap_tests lomasql_terms_tests jdbc_concurrency_tests \
  jdbc_closed_objects_tests sql_exec_tests page_cache_threads_tests sql_store_tests platform_tests
ctest --preset tsan -j "$jobs" -R '^(FastMutexSem|HeapThreads|HeapCache|TermsThreads|ListedTerms|Guard|ConcurrentUse|ClosedObjects|TableLock|TableLockThreads|PageCacheThreads|TableRegistry|ThreadEnd)\.'

cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$jobs"
bash tools/check_windows_exports.sh build/windows-cross
# No file of the four DLLs initialises a static when its DLL is loaded.
bash tools/check_static_init.sh --nm i686-w64-mingw32-nm $(find build/windows-cross -path '*/CMakeFiles/*.dir/*' -name '*.obj')

# Under 32-bit wine, in a prefix of the build tree, one wine server serving
# every program: the kernel DLLs that ship, answer for answer against the
# Linux libraries on the sample contracts and seeded random ones; and the
# engine's native tests built for 32-bit Windows.
cmake --preset windows-tests >/dev/null
cmake --build --preset windows-tests -j "$jobs"
export WINEPREFIX="$PWD/build/windows-tests-32/wine" WINEDEBUG=-all
/usr/lib/wine/wine64 wineboot.exe -i >/dev/null 2>&1 || true  # makes the prefix
/usr/lib/wine/wineserver64 -p || true  # kept running; exits 2 when one already is
status=0
bash tools/compare_kernel_dlls.sh build/release build/windows-cross build/windows-tests-32 || status=$?
ctest --preset windows-tests -j "$jobs" || status=$?
/usr/lib/wine/wineserver64 -k || true
exit $status
