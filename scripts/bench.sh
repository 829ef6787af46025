#!/usr/bin/env bash
# Runs the benchmark programs: bash scripts/bench.sh [build folder].
# jbgbench's documents are made in <build>/bench-documents (the largest is
# sparse) and removed afterwards, also when the run fails; jbgremote reads
# the loopback tests' pages from http and ftp servers on 127.0.0.1: our own,
# then Debian's nginx and vsftpd.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wine}
work=$build/bench-documents
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# Wine maps the whole file system to drive Z:. The programs write their lines
# the Windows way; the tables are kept with Unix line ends.
status=0
"$here/scripts/wine-run" "$build/bin/jbgbench.exe" "Z:${work//\//\\}" | tr -d '\r' || status=$?
echo
WINEDEBUG=-all WINEDLLOVERRIDES=wininet=b bash "$here/tests/url/loopback/serve_loopback.sh" \
  "$build/tests/url/served" "$here/scripts/wine-run" "$build/bin/jbgremote.exe" | tr -d '\r' || status=$?
echo
# The same documents from Debian's nginx and vsftpd, directly and over a
# slow link of 100 ms round trip; the servers' logs stay in <build>/bench-real.
WINEDEBUG=-all WINEDLLOVERRIDES=wininet=b bash "$here/tests/url/loopback/serve_real.sh" \
  "$build/tests/url/served" "$build/bench-real" "$build/bin/variants/url_loopback/trust_ca.exe" \
  /usr/bin/python3 "$here/bench/slow_link.py" 50 \
  "$here/scripts/wine-run" "$build/bin/jbgremote.exe" real | tr -d '\r' || status=$?
exit "$status"
