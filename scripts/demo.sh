#!/usr/bin/env bash
# The main job, end to end: load the driver as a host does, draw a test page, encode it with jbigkit, and let
# the host program jbghost inspect it, copy it through the driver, decode the
# copy and compare it with the page, preview it as PNG, list the driver's
# formats, and read the sample through a mem: name, from a loopback ftp
# server and over http from nginx. Ends with a summary of what it showed and where the files are.
#
#   bash scripts/demo.sh <build folder>      (make demo)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd) || exit 2
demo=$build/demo
export JBGHOST_BUILD=$build
export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINEDEBUG=-all
python=/usr/bin/python3

rm -rf "$demo"
mkdir -p "$demo"
cd "$demo" || exit 2

results=()  # "status|step|detail", one per step
step_number=0

heading() {
  step_number=$((step_number + 1))
  printf '\n== %d. %s\n' "$step_number" "$1"
}

record() {
  results+=("$1|$2|$3")
}

# Runs a step whose output is shown (its first $SHOW_LINES lines, when
# set) and kept in <log>.txt.
run_step() {
  local name=$1 log=$2 expected=$3 status
  shift 3
  if [ -n "${SHOW_LINES:-}" ]; then
    "$@" > "$log.txt" 2>&1
    status=$?
    head -n "$SHOW_LINES" "$log.txt"
    echo "  (the whole report is in $log.txt)"
  else
    "$@" 2>&1 | tee "$log.txt"
    status=${PIPESTATUS[0]}
  fi
  if [ "$status" = "$expected" ]; then
    record ok "$name" "$log.txt"
    return 0
  else
    echo "-- failed: exit status $status, expected $expected"
    record failed "$name" "exit status $status"
  fi
  return 1
}

jbghost() {
  "$here/bin/jbghost" "$@"
}

# Same picture in two PBM files? The headers may be laid out differently.
same_picture() {
  "$python" - "$1" "$2" <<'EOF'
import re, sys

def raster(path):
    data = open(path, "rb").read()
    m = re.match(rb"P4(?:\s|#[^\n]*\n)+(\d+)(?:\s|#[^\n]*\n)+(\d+)\s", data)
    if not m:
        sys.exit(path + ": not a PBM file")
    return int(m.group(1)), int(m.group(2)), data[m.end():]

a, b = raster(sys.argv[1]), raster(sys.argv[2])
if a != b:
    sys.exit("the pictures differ")
print("same picture: %d by %d pixels" % a[:2])
EOF
}

heading "jbghost driver (the entry table a host receives, a new instance's document tags)"
run_step "load the driver like a host" driver 0 jbghost driver

heading "Drawing a test page (1728 by 1100 pixels, a fax page at 200 by 100 dpi)"
"$python" - page-shapes.pbm <<'EOF'
import math, sys

width, height = 1728, 1100
rows = []
for y in range(height):
    row = bytearray(width // 8)
    def black(x0, x1):
        for x in range(max(x0, 0), min(x1, width)):
            row[x >> 3] |= 0x80 >> (x & 7)
    if y < 12 or y >= height - 12:
        black(0, width)
    else:
        black(0, 12)
        black(width - 12, width)
    # Rings around a centre, and a band of stripes of growing width.
    cx, cy = 1250, 640
    for r in range(60, 400, 40):
        dy = y - cy
        if abs(dy) <= r:
            outer = math.sqrt(r * r - dy * dy)
            inner = math.sqrt(max((r - 10) ** 2 - dy * dy, 0)) if abs(dy) < r - 10 else 0
            black(int(cx - outer), int(cx - inner) + 1)
            black(int(cx + inner), int(cx + outer) + 1)
    if 420 <= y < 1000:
        x = 80
        for w in range(2, 40, 3):
            black(x, x + w)
            x += 2 * w + 6
    if 300 <= y < 380:
        black(80, 80 + (y - 300) * 10)
    rows.append(bytes(row))
with open(sys.argv[1], "wb") as f:
    f.write(b"P4\n%d %d\n" % (width, height))
    f.writelines(rows)
EOF
drawn=$?
pbmtext "JBIG test page" 2>/dev/null | pnmenlarge 6 > title.pbm &&
  pnmpaste -and title.pbm 80 60 page-shapes.pbm > page.pbm 2>/dev/null
if [ "$drawn" = 0 ] && [ -s page.pbm ]; then
  rm -f page-shapes.pbm title.pbm
  echo "page.pbm: rings, stripes, a wedge and a title"
  record ok "draw a test page" "page.pbm"
else
  record failed "draw a test page" "netpbm or Python failed"
fi

heading "Encoding it with jbigkit (pbmtojbg, progressive, 2 differential layers)"
if pbmtojbg -d 2 page.pbm sample.jbg; then
  echo "sample.jbg: $(stat -c %s sample.jbg) bytes"
  record ok "encode with pbmtojbg" "sample.jbg"
else
  record failed "encode with pbmtojbg" "pbmtojbg failed"
fi

heading "jbghost info sample.jbg"
run_step "info" info 0 jbghost info sample.jbg

heading "jbghost copy sample.jbg copy.jbg"
run_step "copy through the driver" copy 0 jbghost copy sample.jbg copy.jbg

heading "Decoding the copy with jbigkit (jbgtopbm) and comparing it with the page"
if [ -s copy.jbg ] && jbgtopbm copy.jbg copy.pbm && same_picture page.pbm copy.pbm; then
  record ok "decode the copy, same picture" "copy.pbm"
else
  record failed "decode the copy, same picture" "jbgtopbm or the comparison failed"
fi

heading "PNG preview of the copy (netpbm)"
if [ -s copy.pbm ] && pnmtopng copy.pbm > copy.png 2>/dev/null; then
  echo "copy.png: $(stat -c %s copy.png) bytes"
  record ok "PNG preview" "copy.png"
else
  rm -f copy.png
  record failed "PNG preview" "no decoded copy, or pnmtopng failed"
fi

heading "jbghost formats"
run_step "formats" formats 0 jbghost formats

heading "jbghost info mem:sample.jbg --load sample.jbg (a document that lives only in memory)"
SHOW_LINES=1 run_step "read through a mem: name" memory 0 \
  jbghost info mem:sample.jbg --load sample.jbg

heading "Reading the sample from a loopback ftp server"
port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p served
cp sample.jbg served/
# Bounded in time whatever happens to this script; stopped at the end.
timeout 120 "$python" -m pyftpdlib -i 127.0.0.1 -p "$port" -d "$demo/served" > ftp-server.log 2>&1 &
ftp_pid=$!
trap 'kill "$ftp_pid" 2>/dev/null' EXIT
if "$python" - "$port" <<'EOF'
import socket, sys, time
for _ in range(100):
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
EOF
then
  url=ftp://127.0.0.1:$port/sample.jbg
  echo "serving served/ at ftp://127.0.0.1:$port/"
  if run_step "read over ftp" ftp 0 jbghost copy "$url" ftp-copy.jbg; then
    if ! cmp -s sample.jbg ftp-copy.jbg; then
      echo "-- failed: ftp-copy.jbg differs from sample.jbg"
      results[-1]="failed|read over ftp|ftp-copy.jbg differs"
    fi
  fi
else
  echo "-- the ftp server did not start; see ftp-server.log"
  record failed "read over ftp" "no ftp server"
fi
kill "$ftp_pid" 2>/dev/null
wait "$ftp_pid" 2>/dev/null
trap - EXIT

heading "Reading the sample over http from nginx"
# Debian's nginx as an instance of the demo's own on a free loopback port,
# with its configuration and logs in nginx/ while it runs
# (tests/url/loopback/serve_real.sh, which also starts vsftpd and trusts its
# test CA while the command runs).
trust_ca=$build/bin/variants/url_loopback/trust_ca.exe
run_step "read over http (nginx)" http 0 \
  bash "$here/tests/url/loopback/serve_real.sh" "$demo/served" "$demo/nginx" "$trust_ca" \
  bash -c 'echo "serving served/ at $KIV_HTTP_ROOT"; exec "$0" copy "${KIV_HTTP_ROOT}sample.jbg" http-copy.jbg' \
  "$here/bin/jbghost"
if [ "${results[-1]%%|*}" = ok ] && ! cmp -s sample.jbg http-copy.jbg; then
  echo "-- failed: http-copy.jbg differs from sample.jbg"
  results[-1]="failed|read over http (nginx)|http-copy.jbg differs"
fi
# What nginx itself logged: the copy's request and the check's reopen. Its
# log is kept; the rest of the servers' folder (keys and certificates made
# for the run) goes.
mv "$demo/nginx/access.log" nginx-access.log 2>/dev/null
rm -rf "$demo/nginx"
sed -n 's/.*"path": "\([^"]*\)", "status": \([0-9]*\), "bytes": \([0-9]*\).*/nginx: GET \1, status \2, \3 body bytes/p' \
  nginx-access.log 2>/dev/null

heading "jbghost check . (with one file broken on purpose: D = 7)"
"$python" -c '
import sys
data = bytearray(open("sample.jbg", "rb").read())
data[1] = 7
open("broken.jbg", "wb").write(data)'
run_step "check a folder" check 1 jbghost check .

printf '\n== Summary\n'
failures=0
for result in "${results[@]}"; do
  IFS='|' read -r status name detail <<< "$result"
  printf '  %-10s %-32s %s\n' "$status" "$name" "$detail"
  [ "$status" = ok ] || failures=$((failures + 1))
done
cat <<EOF

What it showed: the entry table and document tags the driver hands a host;
a page drawn here, encoded by jbigkit, read whole through
ZORAZUZ.dll by a host (jbghost) and described by its header and page tags;
copied through a second driver instance whose header the driver completed,
decoded by jbigkit to the same picture; the driver's catalogue; the same
document read from memory, from an ftp server and from nginx over http;
and a header rule named for a broken file.

Files, in $demo:
  page.pbm       the test page          sample.jbg     jbigkit's encoding
  copy.jbg       the driver's copy      copy.pbm       the copy, decoded
  copy.png       its PNG preview        served/        what the ftp server served
  ftp-copy.jbg   the copy read over ftp ftp-server.log the ftp server's log
  http-copy.jbg  the copy read over http nginx-access.log nginx's log
  broken.jbg     a refused sample       *.txt          what each step printed
EOF
if [ "$failures" -ne 0 ]; then
  echo
  echo "$failures step(s) did not succeed."
  exit 1
fi
