#!/usr/bin/env bash
# Wine for the Windows cross build's tests: one prefix per build tree and one
# persistent wineserver, so that each program start costs milliseconds, not
# the seconds of a server and its services coming up and going down again.
#
#   . tools/wine-env.sh DIR            environment for this shell, server up;
#                                      then velkorn_wine PROGRAM.exe ARGS...
#   tools/wine-env.sh DIR start        prefix made if new, server up
#   tools/wine-env.sh DIR run EXE ...  start, then EXE under Wine (exit code
#                                      passed on); CMAKE_CROSSCOMPILING_EMULATOR
#   tools/wine-env.sh DIR stop         server and every program of it ended
#
# DIR (made if missing) holds the prefix, a lock and wine.log, which gets the
# server's and Wine's own services' messages. Packages: wine64 (its loader is
# not on PATH: /usr/lib/wine/wine64), and for the programs the MinGW-w64 ones.

velkorn_wine_setup() {
  local dir=$1
  mkdir -p "$dir" || return 1
  dir=$(cd "$dir" && pwd) || return 1
  export WINEPREFIX="$dir/prefix"
  export WINEARCH=win64
  # Quiet unless asked: VELKORN_WINEDEBUG=err+all shows why a start failed.
  export WINEDEBUG=${VELKORN_WINEDEBUG:--all}
  # No Mono or Gecko: their install dialogs would wait for a click forever.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINE="${WINE:-/usr/lib/wine/wine64}"
  # Debian's /usr/lib/wine/wineserver wrapper adds -p0 (quit with the last
  # program), which would undo the persistent server; call the real one.
  export WINESERVER="${WINESERVER:-/usr/lib/wine/wineserver64}"
  # Console programs need no display; without one no window can ever open
  # and wait for a click (a crash dialog, say).
  unset DISPLAY WAYLAND_DISPLAY
  VELKORN_WINE_DIR=$dir
  VELKORN_WINE_LOG="$dir/wine.log"
}

# Wine with the address space laid out without randomisation. With it, now
# and then a program's start collides with a mapping Wine must place at a
# fixed address ("failed to map the shared user data"), and the program
# dies before its first instruction (about one start in several hundred),
# which a test would take for the program's own failure. The personality is
# inherited: the server, the services and every program started from these
# get it too.
velkorn_wine() {
  setarch "$(uname -m)" -R "$WINE" "$@"
}

velkorn_wine_start() {
  if [ ! -x "$WINE" ] || [ ! -x "$WINESERVER" ]; then
    echo "wine-env.sh: $WINE or $WINESERVER missing (package wine64)" >&2
    return 1
  fi
  (
    # One caller at a time, so that parallel test runs neither make the
    # prefix twice nor start a program before the services are up.
    flock 9 || exit 1
    mkdir -p "$WINEPREFIX" || exit 1 # the server starts in it
    # The server keeps the stderr it was started with; a caller's pipe held
    # open would stall whoever reads it (ctest, subprocess.run). Nor may it
    # or the services keep the lock's descriptor, or the lock is never free.
    setarch "$(uname -m)" -R "$WINESERVER" -p </dev/null >>"$VELKORN_WINE_LOG" 2>&1 9>&-
    rc=$?
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 2 ]; then # 2: running already
      echo "wine-env.sh: wineserver failed ($rc), see $VELKORN_WINE_LOG" >&2
      exit 1
    fi
    # The server's first program starts Wine's services (services.exe,
    # winedevice.exe, ...), which inherit its stderr and live as long as the
    # server: start them here, on the log, not on a test's pipe.
    if [ -f "$WINEPREFIX/.velkorn-ready" ]; then
      if [ "$rc" -eq 0 ]; then
        velkorn_wine cmd /c exit 0 </dev/null >>"$VELKORN_WINE_LOG" 2>&1 9>&-
      fi
      exit 0
    fi
    # A new prefix: made once (about 700 MB, 2 s), then marked as done.
    if ! velkorn_wine wineboot -i </dev/null >>"$VELKORN_WINE_LOG" 2>&1 9>&- ||
      ! velkorn_wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
        /t REG_DWORD /d 0 /f </dev/null >>"$VELKORN_WINE_LOG" 2>&1 9>&-; then
      echo "wine-env.sh: making $WINEPREFIX failed, see $VELKORN_WINE_LOG" >&2
      exit 1
    fi
    touch "$WINEPREFIX/.velkorn-ready"
  ) 9>>"$VELKORN_WINE_DIR/lock"
}

velkorn_wine_stop() {
  [ -d "$WINEPREFIX" ] || return 0
  "$WINESERVER" -k >>"$VELKORN_WINE_LOG" 2>&1
  # -k only signals; -w returns once the server is gone. Bounded, so that a
  # server that outlives its signal cannot hold up the test run: it is then
  # killed outright.
  if ! timeout 30 "$WINESERVER" -w >>"$VELKORN_WINE_LOG" 2>&1; then
    "$WINESERVER" -k9 >>"$VELKORN_WINE_LOG" 2>&1
    if ! timeout 30 "$WINESERVER" -w >>"$VELKORN_WINE_LOG" 2>&1; then
      echo "wine-env.sh: the wineserver of $WINEPREFIX does not end" >&2
      return 1
    fi
  fi
  return 0
}

if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  # Sourced: leave the caller's shell options alone and never exit it.
  if [ $# -lt 1 ]; then
    echo "usage: . tools/wine-env.sh DIR" >&2
    return 2
  fi
  velkorn_wine_setup "$1" && velkorn_wine_start
  return
fi

set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 DIR start|stop|run EXE [ARGS...]" >&2
  exit 2
fi
velkorn_wine_setup "$1" || exit 1
command=$2
shift 2
case $command in
  start) velkorn_wine_start ;;
  stop) velkorn_wine_stop ;;
  run)
    [ $# -ge 1 ] || { echo "usage: $0 DIR run EXE [ARGS...]" >&2; exit 2; }
    velkorn_wine_start || exit 1
    exec setarch "$(uname -m)" -R "$WINE" "$@"
    ;;
  *)
    echo "$0: unknown command $command" >&2
    exit 2
    ;;
esac
