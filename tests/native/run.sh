#!/usr/bin/env bash
# Builds the pure rules of the driver and of jbghost natively with clang
# under AddressSanitizer and UndefinedBehaviorSanitizer, as libFuzzer targets
# and check programs, and fuzzes each target from its committed seed corpus.
# Everything is built for i386 (-m32): the rules and the catalogue's layout
# are those of the 32-bit driver. A crash, a sanitizer report or a failed
# check fails the run.
#
# Usage: run.sh <output folder> fixed
#        run.sh <output folder> seconds <seconds per target>
# "fixed": each target runs its committed number of inputs from the fixed
# seed FIXED_SEED, starting from the committed corpus alone, so that every
# run on every machine tries the same inputs. "seconds": each target for that
# long from a random seed, printed first, adding what it finds to the corpus
# that the output folder keeps from earlier runs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?output folder}
mode=${2:?fixed or seconds}
readonly FIXED_SEED=1
case $mode in
  fixed) seed=$FIXED_SEED ;;
  seconds) seconds=${3:?seconds per target}; seed=$(( $(od -An -N4 -tu4 /dev/urandom) % 2147483647 + 1 )) ;;
  *) echo "native: the budget is 'fixed' or 'seconds <seconds per target>', not '$mode'"; exit 2 ;;
esac
mkdir -p "$out"
echo "native: fuzz seed $seed"

# name | inputs in a fixed run (about ten seconds each here) | sources (relative to the repository)
fuzz_targets=(
  "bih|4000000|tests/native/fuzz_bih.cpp format/bih.cpp"
  "version_text|1500000|tests/native/fuzz_version_text.cpp catalogue/host_version.cpp"
  "warning|100000|tests/native/fuzz_warning.cpp catalogue/warning.cpp"
  "sub_format|2000000|tests/native/fuzz_sub_format.cpp catalogue/sub_format_description.cpp"
  "resolution|3000000|tests/native/fuzz_resolution.cpp driver/resolution.cpp"
  "tables|2000000|tests/native/fuzz_tables.cpp stream/error_table.cpp stream/flag_tables.cpp hosting/result_codes.cpp"
  "markers|1000000|tests/native/fuzz_markers.cpp format/jbig_markers.cpp"
  "http_answer|700000|tests/native/fuzz_http_answer.cpp stream/http_answer.cpp"
)
checks=(
  "catalogue|tests/native/check_catalogue.cpp catalogue/format_catalogue.cpp"
  "position|tests/native/check_position.cpp driver/position.cpp"
  "masked_url|tests/native/check_masked_url.cpp tools/jbghost/masked_url.cpp"
  "ftp_reply|tests/native/check_ftp_reply.cpp stream/ftp_reply.cpp stream/http_answer.cpp"
  "command_line|tests/native/check_command_line.cpp tools/jbghost/command_line.cpp tools/jbghost/masked_url.cpp"
  "far_servers|tests/native/check_far_servers.cpp stream/far_servers.cpp"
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
  IFS='|' read -r name inputs files <<<"$row"
  read -r -a sources <<<"$files"
  exe="$out/fuzz_$name"
  clang++ "${common[@]}" -fsanitize=fuzzer,address,undefined "${sources[@]/#/$root/}" -o "$exe"
  # New inputs go to the first folder; with a fixed seed it starts empty, so
  # that what an earlier run found does not change what this one tries.
  work=corpus_$name
  ln -sfn "$here/corpus/$name" "$out/seeds_$name"
  # A fixed seed alone does not fix the inputs: libFuzzer rereads its corpus
  # and purges the allocator's caches on a clock, and it learns compared
  # values, some of them addresses on the stack, which move with address
  # randomisation and with the size of the environment and arguments.
  if [ "$mode" = fixed ]; then
    rm -rf "${out:?}/$work"
    run=(env -i PATH=/usr/bin:/bin ASAN_OPTIONS="$ASAN_OPTIONS" UBSAN_OPTIONS="$UBSAN_OPTIONS"
         setarch -R "./fuzz_$name" -runs="$inputs" -reload=0 -purge_allocator_interval=-1)
  else
    run=("./fuzz_$name" -max_total_time="$seconds")
  fi
  mkdir -p "$out/$work"
  run+=(-seed="$seed" "$work" "seeds_$name")
  if (cd "$out" && "${run[@]}" -print_final_stats=1 -artifact_prefix="${name}-") >"$out/fuzz_$name.log" 2>&1; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz_$name.log" | grep -o '[0-9]*$' || echo 0)
    total=$((total + runs))
    echo "fuzz $name: $runs executions, no crash"
  else
    echo "fuzz $name: FAILED (log: $out/fuzz_$name.log)"
    tail -n 30 "$out/fuzz_$name.log"
    artifact=$(grep -m1 -o 'Test unit written to .*' "$out/fuzz_$name.log" | sed 's/^Test unit written to //' || true)
    if [ -n "$artifact" ]; then echo "fuzz $name: the failing input alone: cd $out && ./fuzz_$name $artifact"; fi
    if [ "$mode" = fixed ]; then echo "fuzz $name: the whole run again: cd $out && rm -rf $work && ${run[*]}"; fi
    status=1
  fi
done
echo "native: ${#fuzz_targets[@]} fuzz targets, $total executions, ${#checks[@]} checks, seed $seed, status $status"
exit $status
