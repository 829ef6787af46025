#!/usr/bin/env bash
# Builds the driver's pure rules natively with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer, as libFuzzer targets and check programs,
# and runs each fuzz target for a bounded time from its committed seed
# corpus. Everything is built for i386 (-m32): the rules and the catalogue's
# layout are those of the 32-bit driver. A crash, a sanitizer report or a
# failed check fails the run.
# Usage: run.sh <output folder> [seconds per fuzz target]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?output folder}
seconds=${2:-10}
mkdir -p "$out"

# name | sources (relative to the repository)
fuzz_targets=(
  "bih|tests/native/fuzz_bih.cpp format/bih.cpp"
  "version_text|tests/native/fuzz_version_text.cpp catalogue/host_version.cpp"
  "warning|tests/native/fuzz_warning.cpp catalogue/warning.cpp"
  "sub_format|tests/native/fuzz_sub_format.cpp catalogue/sub_format_description.cpp"
  "resolution|tests/native/fuzz_resolution.cpp driver/resolution.cpp"
  "tables|tests/native/fuzz_tables.cpp stream/error_table.cpp stream/flag_tables.cpp hosting/result_codes.cpp"
)
checks=(
  "catalogue|tests/native/check_catalogue.cpp catalogue/format_catalogue.cpp"
  "position|tests/native/check_position.cpp driver/position.cpp"
)

common=(-m32 -std=c++20 -O1 -g -fno-sanitize-recover=all -Wall -Wextra -Werror)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if ! echo '#include <string>' | clang++ -m32 -x c++ -fsyntax-only - 2>/dev/null; then
  echo "native: no 32-bit C++ headers; install lib32stdc++-12-dev and libc6-dev-i386"
  exit 1
fi

status=0
total=0
for row in "${checks[@]}"; do
  name=${row%%|*}
  read -r -a sources <<<"${row#*|}"
  exe="$out/check_$name"
  clang++ "${common[@]}" -fsanitize=address,undefined "${sources[@]/#/$root/}" -o "$exe"
  if ! "$exe"; then
    echo "check $name: FAILED"
    status=1
  fi
done

for row in "${fuzz_targets[@]}"; do
  name=${row%%|*}
  read -r -a sources <<<"${row#*|}"
  exe="$out/fuzz_$name"
  clang++ "${common[@]}" -fsanitize=fuzzer,address,undefined "${sources[@]/#/$root/}" -o "$exe"
  work="$out/corpus_$name"
  mkdir -p "$work"
  if "$exe" -max_total_time="$seconds" -print_final_stats=1 "$work" "$here/corpus/$name" >"$out/fuzz_$name.log" 2>&1; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz_$name.log" | grep -o '[0-9]*$' || echo 0)
    total=$((total + runs))
    echo "fuzz $name: $runs executions, no crash"
  else
    echo "fuzz $name: FAILED (log: $out/fuzz_$name.log)"
    tail -n 30 "$out/fuzz_$name.log"
    status=1
  fi
done
echo "native: ${#fuzz_targets[@]} fuzz targets, $total executions, ${#checks[@]} checks, status $status"
exit $status
