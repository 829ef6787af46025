#!/usr/bin/env bash
# Shows the driver's one dialog, the warning about an outdated tag library,
# as a user sees it, in each language that ships: runs warning_box_probe.exe
# beside a tag library of version 51.179 in a Wine virtual desktop on a
# private X display, and for English, German and French checks that the box's
# title is the caption in that language, captures it, presses Return, and
# checks that the program went on after the box.
#
# Usage: screens.sh <build folder> <folder for the pictures>
# Writes warning-en.png, warning-de.png and warning-fr.png there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
mkdir -p "${2:?folder for the pictures}"
out=$(cd "$2" && pwd)
folder=$build/bin/variants/warning_screens
[ -f "$folder/warning_box_probe.exe" ] || { echo "screens: $folder is not built; run 'make build'"; exit 1; }

export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINEDEBUG=-all
"$here/scripts/wine-run"
# The title bar's buttons are glyphs of Wine's Marlett font, and Wine reads
# its own fonts only from the prefix's font folder here.
for font in /usr/share/wine/fonts/*.ttf; do
  [ -e "$WINEPREFIX/drive_c/windows/Fonts/${font##*/}" ] || cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

work=$(mktemp -d)
xvfb=
runner=
cleanup() {
  [ -n "$runner" ] && kill "$runner" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb takes the first free display and names it on the descriptor given.
Xvfb -displayfd 3 -screen 0 640x300x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "screens: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# The caption in a language: the key itself in English, else its translation
# in the catalogue that ships.
caption() {
  local key="Can't load file driver"
  if [ "$1" = en ]; then
    printf '%s' "$key"
  else
    awk -v key="< $key" 'found && /^> / { print substr($0, 3); exit } { found = ($0 == key) }' \
      "$folder/kivlocn.$1.lng"
  fi
}

status=0
for row in "en en_US" "de de_DE" "fr fr_FR"; do
  read -r language locale <<<"$row"
  expected=$(caption "$language")
  (cd "$folder" && LC_ALL=$locale.UTF-8 exec timeout 60 wine explorer /desktop="warning-$language,640x300" \
    warning_box_probe.exe) >"$work/$language.out" 2>"$work/$language.err" &
  runner=$!

  window=
  for _ in $(seq 1 120); do
    window=$(xdotool search --name "^$expected\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.25
  done
  if [ -z "$window" ]; then
    echo "$language: no window titled '$expected' appeared"
    cat "$work/$language.out" "$work/$language.err"
    status=1
    wait "$runner" || true
    runner=
    continue
  fi
  title=$(xdotool getwindowname "$window")
  # Let the box finish painting before it is captured.
  sleep 1
  import -window root -trim +repage -strip -define png:exclude-chunks=date,time "png:$out/warning-$language.png"
  if ! kill -0 "$runner" 2>/dev/null; then
    echo "$language: the program ended while its box was still up"
    status=1
  fi
  xdotool key Return
  result=0
  wait "$runner" || result=$?
  runner=
  if [ "$title" != "$expected" ]; then
    echo "$language: the box is titled '$title', not '$expected'"
    status=1
  elif [ "$result" -ne 0 ] || ! grep -q 'ZorAZUZGetFormatName: -4594' "$work/$language.out"; then
    echo "$language: the program did not go on after the box (status $result)"
    cat "$work/$language.out" "$work/$language.err"
    status=1
  else
    echo "$language: box titled '$title', dismissed with Return, program went on; $out/warning-$language.png"
  fi
done
exit $status
