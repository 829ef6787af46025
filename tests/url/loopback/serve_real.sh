#!/usr/bin/env bash
# Debian's nginx and vsftpd around a command, each an instance of its own on
# free loopback ports, with its configuration, logs and pid file in a work
# folder (never the system's services):
#   serve_real.sh <served folder> <work folder> <trust_ca.exe> <command> [arguments...]
# nginx serves the folder over http and over https with three certificates
# made here with openssl: one for localhost from a private CA that the Wine
# prefix trusts while the command runs (trust_ca.exe puts it in the current
# user's Root store, and takes it out after), one for localhost from a
# second CA that nothing trusts, and one from the trusted CA that names
# another host. vsftpd serves the folder to anonymous users, read only,
# with passive ports on loopback. The command finds:
#   KIV_HTTP_ROOT, KIV_HTTPS_ROOT          http://127.0.0.1:P/, https://localhost:Q/
#   KIV_HTTPS_UNTRUSTED_ROOT               the certificate from the untrusted CA
#   KIV_HTTPS_OTHER_NAME_ROOT              the certificate for another host name
#   KIV_HTTP_LOG                           nginx's access log, one JSON line per request
#                                          in counting_http.py's form (hosting/server_log.h),
#                                          with nginx's serial of the request's connection and
#                                          "r" where its TLS session was resumed
#   KIV_FTP_ROOT, KIV_XFERLOG, KIV_FTP_LOG vsftpd, its transfer log, its log of commands
#   KIV_SERVED                             the folder
# On https://localhost:Q/to-http/<file> nginx redirects to the same file over http.
set -euo pipefail
python=/usr/bin/python3
served=$(cd "$1" && pwd)
work=$2
trust=$3
shift 3

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
nginx_pid=
vsftpd_pid=
trusted=
stop() {
  for pid in $nginx_pid $vsftpd_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$trusted" ]; then "$(dirname "$0")/../../../scripts/wine-run" "$trust" remove "$trusted" || true; fi
}
trap stop EXIT

# ---- Certificates: two CAs, three server certificates ----
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
    -keyout "$work/$1.key" -out "$work/$1.crt" 2>/dev/null
}
make_server() {  # <name> <CA> <DNS name>
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$3" -keyout "$work/$1.key" -out "$work/$1.csr" 2>/dev/null
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" >"$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$2.crt" -CAkey "$work/$2.key" -CAcreateserial \
    -days 2 -extfile "$work/$1.ext" -out "$work/$1.crt" 2>/dev/null
}
make_ca trusted-ca "loopback test CA"
make_ca untrusted-ca "loopback untrusted CA"
make_server localhost trusted-ca localhost
make_server untrusted untrusted-ca localhost
make_server other-name trusted-ca other-name.invalid
openssl x509 -in "$work/trusted-ca.crt" -outform DER -out "$work/trusted-ca.der"

# ---- Free loopback ports: five single ones and a run of four for passive ftp ----
pick_ports() {
  "$python" - <<'EOF'
import random, socket
def free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False
for _ in range(1000):
    base = random.randrange(20000, 60000)
    if all(free(p) for p in range(base, base + 9)):
        print(*range(base, base + 6))
        break
EOF
}

# Both started and listening on their ports; false when either ended or
# does not answer after ten seconds.
listening() {
  "$python" -c 'import socket, sys
for port in sys.argv[1:]:
    socket.create_connection(("127.0.0.1", int(port)), timeout=1).close()' "$@" 2>/dev/null
}
started() {
  for _ in $(seq 100); do
    kill -0 "$nginx_pid" 2>/dev/null && kill -0 "$vsftpd_pid" 2>/dev/null || return 1
    listening "$http_port" "$https_port" "$untrusted_port" "$other_port" "$ftp_port" && return 0
    sleep 0.1
  done
  return 1
}

start_servers() {
  read -r http_port https_port untrusted_port other_port ftp_port pasv_port < <(pick_ports)
  pasv_last=$((pasv_port + 3))
  # ---- nginx ----
  mkdir -p "$work/nginx-temp"
  cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 64; }
http {
  types { application/octet-stream jbg; }
  default_type application/octet-stream;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  map \$http_if_none_match\$http_if_modified_since \$conditional { "" ""; default '"If-None-Match": "",'; }
  map \$http_authorization \$authorized { "" ""; default '"Authorization": "",'; }
  log_format counted escape=none '{"server": "\$server_port", "method": "\$request_method", '
    '"path": "\$request_uri", "status": \$status, "bytes": \$body_bytes_sent, '
    '"connection": \$connection, "reused": "\$ssl_session_reused", '
    '"headers": {\$conditional\$authorized "Host": "\$host"}}';
  access_log $work/access.log counted;
  ssl_protocols TLSv1.2 TLSv1.3;
  server { listen 127.0.0.1:$http_port; root $served; }
  server {
    listen 127.0.0.1:$https_port ssl;
    ssl_certificate $work/localhost.crt;
    ssl_certificate_key $work/localhost.key;
    root $served;
    location /to-http/ { rewrite ^/to-http/(.*)\$ http://localhost:$http_port/\$1 redirect; }
  }
  server {
    listen 127.0.0.1:$untrusted_port ssl;
    ssl_certificate $work/untrusted.crt;
    ssl_certificate_key $work/untrusted.key;
    root $served;
  }
  server {
    listen 127.0.0.1:$other_port ssl;
    ssl_certificate $work/other-name.crt;
    ssl_certificate_key $work/other-name.key;
    root $served;
  }
}
EOF
  : >"$work/access.log"
  nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" >"$work/nginx.out" 2>&1 &
  nginx_pid=$!

  # ---- vsftpd ----
  cat >"$work/vsftpd.conf" <<EOF
listen=YES
listen_address=127.0.0.1
listen_port=$ftp_port
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=NO
anon_root=$served
no_anon_password=YES
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$pasv_port
pasv_max_port=$pasv_last
xferlog_enable=YES
xferlog_std_format=YES
xferlog_file=$work/xferlog
dual_log_enable=YES
vsftpd_log_file=$work/vsftpd.log
log_ftp_protocol=YES
seccomp_sandbox=NO
secure_chroot_dir=/var/run/vsftpd/empty
EOF
  : >"$work/xferlog"
  : >"$work/vsftpd.log"
  vsftpd "$work/vsftpd.conf" >"$work/vsftpd.out" 2>&1 &
  vsftpd_pid=$!
  echo "$vsftpd_pid" >"$work/vsftpd.pid"
  started
}

# Another program may take a port between the look and the servers' start:
# then both stop and start again on other ports, three times at most.
for attempt in 1 2 3; do
  start_servers && break
  for pid in $nginx_pid $vsftpd_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  nginx_pid=
  vsftpd_pid=
  if [ "$attempt" -eq 3 ]; then
    echo "serve_real: the servers did not start" >&2
    cat "$work"/nginx-error.log "$work"/nginx.out "$work"/vsftpd.out >&2 || true
    exit 1
  fi
done

"$(dirname "$0")/../../../scripts/wine-run" "$trust" add "$work/trusted-ca.der"
trusted="$work/trusted-ca.der"

export KIV_HTTP_ROOT="http://127.0.0.1:$http_port/"
export KIV_HTTPS_ROOT="https://localhost:$https_port/"
export KIV_HTTPS_UNTRUSTED_ROOT="https://localhost:$untrusted_port/"
export KIV_HTTPS_OTHER_NAME_ROOT="https://localhost:$other_port/"
export KIV_HTTP_LOG="$work/access.log"
export KIV_FTP_ROOT="ftp://127.0.0.1:$ftp_port/"
export KIV_XFERLOG="$work/xferlog"
export KIV_FTP_LOG="$work/vsftpd.log"
export KIV_SERVED="$served"
status=0
"$@" || status=$?
exit "$status"
