#!/usr/bin/env bash
# The whole browser check against a built site: plays it in Debian's Chromium (headless) and
# compares every screen with the headless console's for the same input, with the keyboard and
# with touch on a phone and a tablet; then plays it offline, installs a new release over it
# and audits it with Lighthouse. Given the native program, it also plays the page online
# against it: a terminal host in tmux, and two pages in a room of its server; and, served by
# three servers behind HAProxy with TLS, against a terminal through the proxy.
# Usage: devices/web/test/run_browser_test.sh SITE_DIR [REPLAY_SCREENS [CRAWLIX]]
# Without REPLAY_SCREENS the native reference program is built in build-webcheck/.
# Exits 0 on a pass. Writes the screenshot of a game in progress to build-webcheck/.
set -euo pipefail
if [ $# -lt 1 ] || [ ! -f "$1/index.html" ]; then
    echo "usage: $0 SITE_DIR [REPLAY_SCREENS] (SITE_DIR holds index.html)" >&2
    exit 2
fi
site=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)

replay=${2:-}
if [ -z "$replay" ]; then
    cmake -S "$repo" -B "$repo/build-webcheck" -G Ninja >/dev/null
    cmake --build "$repo/build-webcheck" --target replay_screens -j2 >/dev/null
    replay="$repo/build-webcheck/devices/web/test/replay_screens"
fi

if [ ! -d "$repo/devices/web/node_modules/lighthouse" ]; then
    (cd "$repo/devices/web" && npm ci --no-audit --no-fund)
fi

status=0
node "$here/browser_test.js" "$site" "$replay" "$repo/build-webcheck" || status=1
node "$here/touch_test.js" "$site" "$replay" "$repo/build-webcheck" || status=1
node "$here/install_test.js" "$site" || status=1
crawlix=${3:-}
if [ -n "$crawlix" ] && [ -x "$crawlix" ]; then
    node "$here/online_test.js" "$site" "$(cd "$(dirname "$crawlix")" && pwd)/$(basename "$crawlix")" || status=1
    "$here/proxy_page_test.sh" "$site" "$crawlix" || status=1
else
    echo "Online page check skipped: no native crawlix given (build it in build/ first)"
fi
exit $status
