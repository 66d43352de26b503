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
# Every wait is bounded; everything started is stopped when the script ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
crawlix=$(realpath "${1:?usage: $0 CRAWLIX}")
work=$(mktemp -d)
socket="crawlix-proxy-$$"
pids=()
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
    return 0
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        echo "--- $log" >&2
        tail -20 "$log" >&2 || true
    done
    exit 1
}

# Ports nothing listens on now, as the system hands them out.
free_ports() {
    perl -MIO::Socket::INET -e '
        my @held = map { IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0,
                                               Listen => 1) or die "no free port: $!\n" } 1..$ARGV[0];
        print join(" ", map { $_->sockport } @held), "\n";
    ' "$1"
}

echo "-- a test authority and a certificate for localhost"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Crawlix proxy test CA" -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$work/san.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
    -CAcreateserial -days 2 -extfile "$work/san.ext" -out "$work/server.pem" 2>/dev/null
cat "$work/server.pem" "$work/server.key" >"$work/haproxy.pem"

read -r proxy_port port1 port2 port3 < <(free_ports 4)
ports=("$port1" "$port2" "$port3")
server_pids=()
for index in 0 1 2; do
    "$crawlix" --serve="127.0.0.1:${ports[$index]}" </dev/null 2>"$work/server$((index + 1)).log" &
    server_pids+=("$!")
    pids+=("$!")
done

health() { curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$1/healthz" || true; }
wait_health() {
    local port=$1 status=$2
    for _ in $(seq 100); do
        [ "$(health "$port")" = "$status" ] && return 0
        sleep 0.1
    done
    fail "the server on port $port never answered $status on /healthz"
}
for port in "${ports[@]}"; do
    wait_health "$port" 200
done

CRAWLIX_CERT="$work/haproxy.pem" CRAWLIX_LISTEN="127.0.0.1:$proxy_port" \
    CRAWLIX_SERVER_1="127.0.0.1:$port1" CRAWLIX_SERVER_2="127.0.0.1:$port2" \
    CRAWLIX_SERVER_3="127.0.0.1:$port3" \
    haproxy -db -f "$root/deploy/haproxy.cfg" >"$work/haproxy.log" 2>&1 &
pids+=("$!")
proxy="localhost:$proxy_port"
for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 2 --cacert "$work/ca.pem" "https://$proxy/healthz" && break
    sleep 0.1
done
[ "$(curl -s --max-time 2 --cacert "$work/ca.pem" "https://$proxy/healthz")" = ok ] ||
    fail "the proxy does not answer https://$proxy/healthz"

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
