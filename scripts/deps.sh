#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: does nothing when everything is present; runs apt-get update
# only when something is missing.
set -euo pipefail

packages=(
  cmake make
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386
  libboost-dev googletest
  jbigkit-bin netpbm libtiff-tools libtiff-dev python3-pyftpdlib
  nginx vsftpd openssl
  clang libclang-rt-14-dev lib32stdc++-12-dev libc6-dev-i386
  xvfb xdotool imagemagick fonts-wine
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

# nginx and vsftpd are started by the tests on their own ports, never as the
# system's services: while they install, a policy-rc.d keeps their packages
# from starting them (and leaves one that the machine has alone).
policy=/usr/sbin/policy-rc.d
placed_policy=
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  placed_policy=1
fi
remove_policy() {
  if [ -n "$placed_policy" ]; then "${sudo_cmd[@]}" rm -f "$policy"; fi
}
trap remove_policy EXIT

echo "deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"

# Where a service manager started one that this step installed all the
# same, stop it and keep it from starting at boot: the tests need their
# ports free and no server of the machine's answering for them.
for service in nginx vsftpd; do
  [[ " ${missing[*]} " == *" $service "* ]] || continue
  if [ -d /run/systemd/system ]; then
    "${sudo_cmd[@]}" systemctl disable --now "$service" >/dev/null 2>&1 || true
  elif [ -x "/etc/init.d/$service" ]; then
    "${sudo_cmd[@]}" "/etc/init.d/$service" stop >/dev/null 2>&1 || true
  fi
done
