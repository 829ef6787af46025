#!/usr/bin/env bash
# Runs warning_box_probe.exe under Wine's relay log and checks that the
# driver called user32.MessageBoxA exactly once, without an owner window,
# with the English warning, its caption and style 0x30.
# Usage: relay_warning_box.sh <wine-run script> <probe.exe>
set -euo pipefail
wine_run=${1:?wine-run script}
probe=${2:?probe program}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if ! WINEDEBUG=+relay "$wine_run" "$probe" 2>"$log"; then
  echo "the probe did not see the driver refuse"
  grep -a -v ':Call \|:Ret ' "$log" | tail -n 20
  exit 1
fi

message='Couldn'"'"'t load file driver for JBIG Files (*.JBG) files.\nIt requires a RIVEDUD library of version 51.180 or newer.\nThe loaded version of RIVEDUD is version 51.179.\nYou may receive this warning for other file drivers also.'
expected="Call user32.MessageBoxA(00000000,\"$message\",\"Can't load file driver\",00000030)"

# The relay log puts each text's address before it: drop the addresses.
calls=$(grep -a -o 'Call user32\.MessageBoxA(.*)' "$log" | sed -E 's/,[0-9a-f]{8} "/,"/g')
if [ "$calls" != "$expected" ]; then
  echo "expected exactly this MessageBoxA call:"
  echo "  $expected"
  echo "relay log shows:"
  printf '  %s\n' "${calls:-<none>}"
  exit 1
fi
echo "MessageBoxA shown once with the warning, its caption and style 0x30"
