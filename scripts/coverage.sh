#!/usr/bin/env bash
# Line and branch coverage of the driver and its libraries: builds the suite
# with gcov instrumentation in a build folder of its own (its own Wine
# prefix), runs it under Wine and prints what the tests ran.
# Usage: coverage.sh [build folder] [jobs]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$here/build-coverage}")
jobs=${2:-$(nproc)}
report=$build/coverage
export WINEPREFIX=$build/wine

test -f "$build/CMakeCache.txt" ||
  cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-i686-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKIV_COVERAGE=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Counts of an earlier run would be added to this one's.
find "$build" -name '*.gcda' -delete
rm -rf "$report"
mkdir -p "$report"
"$here/scripts/wine-run"

# The tests run one at a time. Each program adds its counts to the .gcda
# files named in it when it ends (every copy of a DLL names the same files),
# holding each file with _locking, which under Wine gives up after 10 ms
# where Windows waits 10 s: of 40 programs ending together, 26 lost their
# counts ("profiling: ...: Cannot open"). Within a test, programs run one
# after another; threads of one program share atomic counters.
# One Wine server for the whole run spares each test the start of Wine's
# services. They are started here, so that they hold no test's output open.
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p >"$report/wineserver.log" 2>&1
"$here/scripts/wine-run" cmd /c exit </dev/null >>"$report/wineserver.log" 2>&1

# The native fuzz run is not instrumented; the heap-checking pass runs the
# same programs again. The package check refuses binaries that name the
# build folder, which instrumented ones do: each names its count files.
status=0
(cd "$build" && ctest --output-on-failure -j 1 -E '^(native_fuzz|reliability_heap_check|package_zip_test)$') || status=$?
wineserver -k 2>/dev/null || true

if grep -h 'profiling:' "$build/Testing/Temporary/LastTest.log"; then
  echo "coverage: the counts above were not saved; the figures are too low" >&2
  status=1
fi
/usr/bin/python3 "$here/scripts/coverage.py" "$here" "$build" "$report" "$jobs" || status=1
exit $status
