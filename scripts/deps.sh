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

echo "deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
