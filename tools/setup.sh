#!/bin/sh
# Installs the Debian packages that the project's checks need and that a fresh
# machine may lack. Quick and silent when everything is already there.
#   tools/setup.sh             what the Linux build's tests need
#   tools/setup.sh --windows   and the Windows cross build: MinGW-w64, Wine
#                              and GoogleTest's sources
set -eu

# what-to-look-for:package pairs: a command on PATH, or a file by its full
# path (Wine's loader is not on PATH); groff-base carries the groff command.
wanted="mandoc:mandoc groff:groff-base dpkg-shlibdeps:dpkg-dev dpkg-deb:dpkg
        lintian:lintian strace:strace"
if [ "${1:-}" = "--windows" ]; then
  wanted="$wanted
        /usr/bin/x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
        /usr/lib/wine/wine64:wine64
        /usr/src/googletest/CMakeLists.txt:googletest"
fi

missing=""
for pair in $wanted; do
  what=${pair%:*}
  case $what in
    /*) [ -e "$what" ] ;;
    *) command -v "$what" >/dev/null 2>&1 ;;
  esac || missing="$missing ${pair##*:}"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "setup.sh: need root or sudo to install:$missing" >&2
  exit 1
fi

echo "setup.sh: installing$missing"
# Non-interactive, so that CI without a terminal never waits on a prompt.
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# $missing is a list of package names; splitting it into words is wanted.
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends $missing
