#!/usr/bin/env bash
# Runs the benchmark program: bash scripts/bench.sh [build folder].
# Its documents are made in <build>/bench-documents (the largest is sparse)
# and removed afterwards, also when the run fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wine}
work=$build/bench-documents
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# Wine maps the whole file system to drive Z:. The program writes its lines
# the Windows way; the table is kept with Unix line ends.
"$here/scripts/wine-run" "$build/bin/jbgbench.exe" "Z:${work//\//\\}" | tr -d '\r'
