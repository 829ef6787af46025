#!/usr/bin/env bash
# The loopback fixture of the URL tests: serves one folder over http and ftp
# on 127.0.0.1 while a command runs, then stops the servers.
#   serve_loopback.sh <folder> <command> [arguments...]
# The command finds the servers in KIV_HTTP_ROOT and KIV_FTP_ROOT (URLs of
# the folder, ending in "/"), the folder in KIV_SERVED, the http server's
# request log in KIV_HTTP_LOG (counting_http.py: one JSON line per request
# with the body bytes sent) and the ftp server's log in KIV_FTP_LOG, with
# every command and answer. A second http server of the same folder, under
# the name localhost, is KIV_OTHER_HTTP_ROOT with its log in
# KIV_OTHER_HTTP_LOG: another host to a client. The servers bind to
# 127.0.0.1 only, on ports the system picks, and end by themselves after
# LIFETIME seconds whatever happens to this script.
set -euo pipefail
python=/usr/bin/python3
LIFETIME=240
served=$(cd "$1" && pwd)
shift

logs=$(mktemp -d)
http_pid=
other_pid=
ftp_pid=
stop() {
  for pid in $http_pid $other_pid $ftp_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$logs"
}
trap stop EXIT

: >"$logs/http.log"
: >"$logs/other.log"
timeout "$LIFETIME" "$python" "$(dirname "$0")/counting_http.py" "$served" "$logs/http.log" "$logs/http.port" \
  >"$logs/http.out" 2>&1 &
http_pid=$!
timeout "$LIFETIME" "$python" "$(dirname "$0")/counting_http.py" "$served" "$logs/other.log" "$logs/other.port" \
  >"$logs/other.out" 2>&1 &
other_pid=$!
timeout "$LIFETIME" "$python" -m pyftpdlib -D -i 127.0.0.1 -p 0 -d "$served" \
  >"$logs/ftp.out" 2>"$logs/ftp.log" &
ftp_pid=$!

# Each server names the port it took once it listens.
http_port=
other_port=
ftp_port=
for _ in $(seq 100); do
  http_port=$(cat "$logs/http.port" 2>/dev/null || true)
  other_port=$(cat "$logs/other.port" 2>/dev/null || true)
  ftp_port=$(sed -n 's/.*starting FTP server on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$logs/ftp.log")
  [ -n "$http_port" ] && [ -n "$other_port" ] && [ -n "$ftp_port" ] && break
  sleep 0.1
done
if [ -z "$http_port" ] || [ -z "$other_port" ] || [ -z "$ftp_port" ]; then
  echo "serve_loopback: the servers did not start" >&2
  cat "$logs"/*.log "$logs"/*.out >&2
  exit 1
fi

export KIV_HTTP_ROOT="http://127.0.0.1:$http_port/"
export KIV_OTHER_HTTP_ROOT="http://localhost:$other_port/"
export KIV_OTHER_HTTP_LOG="$logs/other.log"
export KIV_FTP_ROOT="ftp://127.0.0.1:$ftp_port/"
export KIV_SERVED="$served"
export KIV_HTTP_LOG="$logs/http.log"
export KIV_FTP_LOG="$logs/ftp.log"
status=0
"$@" || status=$?
exit "$status"
