#!/usr/bin/env bash
# The page through the proxy as a public server runs it (tests/deploy/proxy_stack.sh: three
# `crawlix --serve` serving SITE behind HAProxy, TLS by a test authority): Chromium, trusting
# only that certificate's key, loads https://127.0.0.1:PORT/#ROOM and plays a terminal that
# joined wss://localhost:PORT/ROOM (proxy_page_test.js); then one of the three servers must
# hold the room.
#
#   devices/web/test/proxy_page_test.sh SITE_DIR CRAWLIX
#
# Every wait is bounded; everything started is stopped when the script ends.
set -euo pipefail
if [ $# -ne 2 ] || [ ! -f "$1/index.html" ]; then
    echo "usage: $0 SITE_DIR CRAWLIX (SITE_DIR holds index.html)" >&2
    exit 2
fi
site=$(cd "$1" && pwd)
crawlix=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/deploy/proxy_stack.sh
source "$here/../../../tests/deploy/proxy_stack.sh"
proxy_stack_start "$crawlix" "$site"

room="proxied-$$"
echo "-- a page from https://127.0.0.1:$proxy_port/ and a terminal play room $room through the proxy"
status=0
node "$here/proxy_page_test.js" "https://127.0.0.1:$proxy_port" "$spki" "$work/ca.pem" "$crawlix" \
    "$room" || status=1
if holder=$(grep -lF "room \"$room\" opened" "$work"/server?.log); then
    echo "ok     room $room was played on $(basename "$holder" .log) of three"
else
    echo "FAILED no server behind the proxy opened room $room"
    status=1
fi
[ "$status" = 0 ] || fail "the page through the proxy"
