#!/usr/bin/env bash
# The driver may import only system DLLs and the two host libraries, and it
# must bind the host libraries by ordinal, to ordinals that they export.
# Run on the build machine: check_imports.sh <objdump> <driver> <kivtiffn.dll> <kivlocn.dll>
set -euo pipefail
objdump=$1 driver=$2 tiff=$3 loc=$4

# The C and C++ runtimes are linked in statically; WININET is loaded by name
# at run time and must not be imported.
system_dlls="kernel32.dll user32.dll version.dll msvcrt.dll advapi32.dll ntdll.dll"
host_dlls="kivtiffn.dll kivlocn.dll"

# Lines "<dll> <ordinal-or-> <name-or-<none>>" for every import.
imports=$("$objdump" -p "$driver" | awk '
  /^\tDLL Name: / { dll = tolower($3); inlist = 0; print dll " - -"; next }
  dll != "" && /Hint\/Ord Member-Name/ { inlist = 1; next }
  inlist && NF == 0 { inlist = 0; next }
  inlist { print dll " " $2 " " $3 }')

# The ordinals a DLL exports, one a line.
exported_ordinals() {
  "$objdump" -p "$1" | awk '/\+base\[/ { sub(/.*\+base\[ */, ""); sub(/\].*/, ""); print }'
}

status=0
fail() { echo "FAIL: $*"; status=1; }

for dll in $(echo "$imports" | awk '{ print $1 }' | sort -u); do
  case " $system_dlls $host_dlls " in
    *" $dll "*) ;;
    *) fail "imports $dll, which is neither a system DLL nor a host library" ;;
  esac
done

for pair in "kivtiffn.dll:$tiff" "kivlocn.dll:$loc"; do
  dll=${pair%%:*} file=${pair#*:}
  rows=$(echo "$imports" | awk -v d="$dll" '$1 == d && $2 != "-"')
  [ -n "$rows" ] || { fail "imports nothing from $dll"; continue; }
  exports=$(exported_ordinals "$file")
  while read -r _ ordinal name; do
    if [ "$name" != "<none>" ]; then
      fail "$dll: imports $name by name, not by ordinal"
    elif ! echo "$exports" | grep -qx "$ordinal"; then
      fail "$dll: imports ordinal $ordinal, which $file does not export"
    fi
  done <<< "$rows"
done

[ $status -eq 0 ] && echo "imports of $(basename "$driver"): system DLLs, and $host_dlls by ordinal"
exit $status
