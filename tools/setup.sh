#!/bin/sh
# Installs the Debian packages that the project's checks need and that a fresh
# machine may lack. Quick and silent when everything is already there.
set -eu

# command-to-look-for:package pairs; groff-base carries the groff command.
wanted="mandoc:mandoc groff:groff-base dpkg-shlibdeps:dpkg-dev dpkg-deb:dpkg
        lintian:lintian strace:strace"

missing=""
for pair in $wanted; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing="$missing ${pair#*:}"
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
