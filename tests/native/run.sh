#!/usr/bin/env bash
# Builds the driver's pure rules natively with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer as libFuzzer targets, and runs each for a
# bounded time from its committed seed corpus. A crash fails the run.
# Usage: run.sh <output folder> [seconds per target]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?output folder}
seconds=${2:-10}
mkdir -p "$out"

# target | sources (relative to the repository)
targets=(
  "bih|tests/native/fuzz_bih.cpp driver/bih.cpp"
)

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Wall -Wextra)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for row in "${targets[@]}"; do
  name=${row%%|*}
  read -r -a sources <<<"${row#*|}"
  exe="$out/fuzz_$name"
  clang++ "${flags[@]}" "${sources[@]/#/$root/}" -o "$exe"
  work="$out/corpus_$name"
  mkdir -p "$work"
  if "$exe" -max_total_time="$seconds" -print_final_stats=1 "$work" "$here/corpus/$name" >"$out/fuzz_$name.log" 2>&1; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz_$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $name: $runs executions, no crash"
  else
    echo "fuzz $name: FAILED (log: $out/fuzz_$name.log)"
    tail -n 30 "$out/fuzz_$name.log"
    status=1
  fi
done
exit $status
