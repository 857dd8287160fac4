#!/bin/sh
# Installs what the Windows build needs on a Debian machine: the MinGW-w64
# cross compiler (posix thread model), Wine to run and test the program,
# and GoogleTest's sources for the cross-built unit tests. Quick and silent
# when everything is already there.
set -eu

# file-to-look-for:package pairs; Wine's loader is not on PATH.
wanted="/usr/bin/x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
        /usr/lib/wine/wine64:wine64
        /usr/src/googletest/CMakeLists.txt:googletest
        /usr/bin/mandoc:mandoc"

missing=""
for pair in $wanted; do
  [ -e "${pair%%:*}" ] || missing="$missing ${pair#*:}"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "setup-windows.sh: need root or sudo to install:$missing" >&2
  exit 1
fi

echo "setup-windows.sh: installing$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends $missing
