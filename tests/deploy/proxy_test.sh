#!/usr/bin/env bash
# deploy/haproxy.cfg as a public server runs it, on 127.0.0.1: three `crawlix --serve` behind
# HAProxy, TLS with a certificate made here by a test authority the terminals trust through
# SSL_CERT_FILE. Six rooms of two terminals each join with wss:// and spread over at least two
# servers; `--list wss://` reads the list only from a certificate it trusts; a browser's
# WebSocket from the served page passes the proxy; one server stopped ends
# only its own rooms (each side shows the one line) and its rooms' names go to the others;
# a drained server (SIGTERM) fails its health check, its games play on to their end, then it
# exits 0.
#
#   tests/deploy/proxy_test.sh CRAWLIX
#
# The servers, the proxy and the certificate are proxy_stack.sh's, which the browser's check
# through the proxy shares. Every wait is bounded; everything started is stopped when the
# script ends.
set -euo pipefail
crawlix=$(realpath "${1:?usage: $0 CRAWLIX}")
# shellcheck source=tests/deploy/proxy_stack.sh
source "$(dirname "$0")/proxy_stack.sh"
socket="crawlix-proxy-$$"
stop_tmux() {
    tmux -L "$socket" kill-server 2>/dev/null
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket" # which tmux leaves behind
}
proxy_stack_cleanups+=(stop_tmux)
proxy_stack_start "$crawlix"

echo "-- a browser's WebSocket from the page the proxy serves is let through; another site's is not"
upgrade() {
    curl -s -o /dev/null -w '%{http_code}' --max-time 2 --http1.1 --cacert "$work/ca.pem" \
        -H "Connection: Upgrade" -H "Upgrade: websocket" -H "Sec-WebSocket-Version: 13" \
        -H "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==" -H "Origin: $1" \
        "https://$proxy/browser" || true
}
[ "$(upgrade "https://$proxy")" = 101 ] || fail "the page's own WebSocket was refused"
[ "$(upgrade "https://elsewhere.example")" = 403 ] || fail "another site's WebSocket was let in"

echo "-- six rooms, two terminals each, joined with wss://"
printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
tmux -L "$socket" -f "$work/tmux.conf" -u new-session -d -x 80 -y 25 -s idle "sleep 600"
rooms=(amber basil cedar delta ember fjord)
join() {
    local pane=$1 room=$2
    tmux -L "$socket" new-session -d -x 80 -y 25 -s "$pane" \
        "SSL_CERT_FILE='$work/ca.pem' SSL_CERT_DIR=/nonexistent '$crawlix' --join wss://$proxy/$room"
}
shows() { tmux -L "$socket" capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; }
wait_for() {
    local pane=$1 text=$2
    for _ in $(seq 200); do
        shows "$pane" "$text" && return 0
        sleep 0.1
    done
    tmux -L "$socket" capture-pane -p -t "$pane" >&2 || true
    fail "the pane $pane never showed \"$text\""
}
for room in "${rooms[@]}"; do
    join "$room-1" "$room"
    join "$room-2" "$room"
done
for room in "${rooms[@]}"; do
    wait_for "$room-1" "1 or 2 players, or exit?"
    wait_for "$room-2" "1 or 2 players, or exit?"
done

echo "-- the list of games over wss://, trusted through the test's authority and not without it"
listed=$(SSL_CERT_FILE="$work/ca.pem" SSL_CERT_DIR=/nonexistent "$crawlix" --list "wss://$proxy" 2>&1) ||
    fail "--list wss://$proxy failed: $listed"
[ "$listed" = "crawlix: no games listed on $proxy" ] || fail "--list wss://$proxy printed: $listed"
if untrusted=$(SSL_CERT_FILE=/nonexistent SSL_CERT_DIR=/nonexistent "$crawlix" --list "wss://$proxy" 2>&1); then
    fail "--list trusted a certificate nothing vouches for"
fi
case "$untrusted" in
*certificate*) ;;
*) fail "--list without trust said: $untrusted" ;;
esac

# Which server holds a room: the one whose log says it opened it.
server_of() {
    local index
    for index in 1 2 3; do
        grep -qF "room \"$1\" opened" "$work/server$index.log" && echo "$index" && return 0
    done
    echo 0
}
declare -A holder
used=()
for room in "${rooms[@]}"; do
    holder[$room]=$(server_of "$room")
    [ "${holder[$room]}" != 0 ] || fail "no server opened room $room"
    used+=("${holder[$room]}")
done
spread=$(printf '%s\n' "${used[@]}" | sort -u | wc -l)
echo "rooms per server: $(for room in "${rooms[@]}"; do printf '%s:%s ' "$room" "${holder[$room]}"; done)"
[ "$spread" -ge 2 ] || fail "the six rooms all went to one server"

# The server with the most rooms is stopped; one of the others is drained.
stopped=$(printf '%s\n' "${used[@]}" | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }')
drained=$(printf '%s\n' "${used[@]}" | sort -u | grep -vx "$stopped" | head -1)

echo "-- server $stopped stopped: its rooms end with one line, the others play on"
kill -KILL "${server_pids[$((stopped - 1))]}"
for room in "${rooms[@]}"; do
    if [ "${holder[$room]}" = "$stopped" ]; then
        wait_for "$room-1" "The connection to the server was lost."
        wait_for "$room-2" "The connection to the server was lost."
    fi
done
sleep 1
for room in "${rooms[@]}"; do
    if [ "${holder[$room]}" != "$stopped" ]; then
        for side in 1 2; do
            ! shows "$room-$side" "was lost" || fail "room $room ended with server $stopped"
            shows "$room-$side" "1 or 2 players, or exit?" || fail "room $room no longer plays"
        done
    fi
done
wait_health "${ports[$((stopped - 1))]}" 000
# Once the proxy has seen it down (two failed checks a second apart), its rooms go elsewhere.
sleep 3
for room in "${rooms[@]}"; do
    if [ "${holder[$room]}" = "$stopped" ]; then
        join "$room-again" "$room"
        wait_for "$room-again" "Waiting for the game to start."
        [ "$(server_of "$room")" != 0 ] || fail "room $room found no other server"
        tmux -L "$socket" kill-session -t "$room-again"
        break
    fi
done

echo "-- server $drained drained: health fails, its games play to their end, then it exits 0"
drained_pid=${server_pids[$((drained - 1))]}
kill -TERM "$drained_pid"
wait_health "${ports[$((drained - 1))]}" 503
drained_rooms=()
for room in "${rooms[@]}"; do
    [ "${holder[$room]}" = "$drained" ] && drained_rooms+=("$room")
done
sleep 1
kill -0 "$drained_pid" 2>/dev/null || fail "server $drained ended before its games did"
for room in "${drained_rooms[@]}"; do
    # The game still goes both ways: the guest's 2 shows the legend on both sides.
    tmux -L "$socket" send-keys -t "$room-2" 2
    wait_for "$room-1" "Press any key to continue"
    wait_for "$room-2" "Press any key to continue"
    tmux -L "$socket" send-keys -t "$room-2" x
    wait_for "$room-1" "The other player left."
done
for _ in $(seq 100); do
    kill -0 "$drained_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$drained_pid" 2>/dev/null; then
    fail "server $drained did not exit once its games ended"
fi
wait "$drained_pid" || fail "server $drained exited with status $?"
echo "proxy: six rooms over $spread servers, one stopped, one drained"
