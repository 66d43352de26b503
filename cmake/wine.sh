#!/bin/sh
# Runs Windows programs of a cross-build under wine, in a wine prefix of the build's own.
#   wine.sh start PREFIX        create the prefix if needed, start a wine server that stays up
#   wine.sh run PREFIX EXE ...  run one program (the server starts on demand when not up)
#   wine.sh stop PREFIX         stop the server
# The first program a fresh server runs starts wine's background services, which keep that
# program's standard output open: a test runner reading it would wait for ever. `start` runs a
# throwaway program first, with its output on /dev/null, so the services hold nothing of ours.
set -eu
verb=$1
prefix=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all
: "${CRAWLIX_WINE_TIMEOUT:=300}"

create_prefix() {
    mkdir -p "$prefix"
    # Two programs run at once must not both build the prefix.
    flock "$prefix.lock" sh -c '
        [ -f "$WINEPREFIX/system.reg" ] || timeout 300 wineboot --init >/dev/null 2>&1 </dev/null
    '
}

case $verb in
start)
    create_prefix
    wineserver --persistent >/dev/null 2>&1 </dev/null || true
    timeout 120 wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
    ;;
run)
    [ -f "$prefix/system.reg" ] || create_prefix
    exec timeout --kill-after=5 "$CRAWLIX_WINE_TIMEOUT" wine "$@"
    ;;
stop)
    wineserver --kill >/dev/null 2>&1 </dev/null || true
    ;;
*)
    echo "usage: wine.sh start|run|stop PREFIX [PROGRAM ARGS...]" >&2
    exit 2
    ;;
esac
