#!/usr/bin/env bash
# Games found on a local network of its own: two network namespaces joined by a veth pair
# (10.77.0.1 and 10.77.0.2), never the machine's own interfaces. In the first run the programs
# that answer, in the second `crawlix --join` without an address, in tmux panes:
#   - with nothing running, it says so in one line and exits 1, the terminal untouched;
#   - with one `--serve`, it joins it at once;
#   - with a `--host` beside it (and garbage sent to both first), it lists both to choose
#     from; the number joins the host, whose game then begins;
#   - a host whose game began answers no more: the server alone is found and joined.
# Skips (exit 77) where namespaces cannot be made. Every wait is bounded; the namespaces and
# everything started in them go when the script ends, however it ends.
#
#   tests/net/discovery_namespaces_test.sh CRAWLIX
set -euo pipefail
crawlix=$(realpath "${1:?usage: $0 CRAWLIX}")
SKIP=77
work=$(mktemp -d)
ns_a="crawlix-find-a-$$"
ns_b="crawlix-find-b-$$"
veth_a="cxfa$$"
veth_b="cxfb$$"
socket_a="crawlix-find-a-$$"
socket_b="crawlix-find-b-$$"
pids=()
cleanup() {
    tmux -L "$socket_a" kill-server 2>/dev/null || true
    tmux -L "$socket_b" kill-server 2>/dev/null || true
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    ip netns delete "$ns_a" 2>/dev/null || true
    ip netns delete "$ns_b" 2>/dev/null || true
    rm -rf "$work"
    return 0
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -e "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
    done
    exit 1
}

if ! command -v ip >/dev/null || ! ip netns add "$ns_a" 2>"$work/netns.err"; then
    echo "SKIP: cannot make network namespaces here ($(head -1 "$work/netns.err" 2>/dev/null))"
    exit "$SKIP"
fi
ip netns add "$ns_b" || fail "cannot make the second namespace"
ip link add "$veth_a" netns "$ns_a" type veth peer name "$veth_b" netns "$ns_b" ||
    fail "cannot make a veth pair between the namespaces"
in_a() { ip netns exec "$ns_a" "$@"; }
in_b() { ip netns exec "$ns_b" "$@"; }
in_a ip address add 10.77.0.1/24 broadcast 10.77.0.255 dev "$veth_a"
in_b ip address add 10.77.0.2/24 broadcast 10.77.0.255 dev "$veth_b"
for side in in_a in_b; do
    $side ip link set lo up
done
in_a ip link set "$veth_a" up
in_b ip link set "$veth_b" up

printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
# A tmux server lives in the namespace that started it, and so do the programs of its panes.
in_a tmux -L "$socket_a" -f "$work/tmux.conf" -u new-session -d -x 80 -y 25 -s idle "sleep 600"
in_b tmux -L "$socket_b" -f "$work/tmux.conf" -u new-session -d -x 80 -y 25 -s idle "sleep 600"
run_in() { # SOCKET PANE COMMAND
    tmux -L "$1" new-session -d -x 80 -y 25 -s "$2" "$3"
}
shows() { tmux -L "$1" capture-pane -p -t "$2" 2>/dev/null | grep -qF -- "$3"; }
wait_for() { # SOCKET PANE TEXT
    for _ in $(seq 150); do
        shows "$@" && return 0
        sleep 0.1
    done
    tmux -L "$1" capture-pane -p -t "$2" >&2 || true
    fail "the pane $2 never showed \"$3\""
}

echo "-- nothing on the network: one line, status 1, nothing drawn"
status=0
in_b timeout 20 "$crawlix" --join </dev/null >"$work/none.out" 2>"$work/none.err" || status=$?
[ "$status" = 1 ] || fail "status $status with no game on the network"
[ ! -s "$work/none.out" ] || fail "something was drawn: $(od -c "$work/none.out" | head -3)"
[ "$(wc -l <"$work/none.err")" = 1 ] || fail "not one line: $(cat "$work/none.err")"
grep -q "no game found on the local network" "$work/none.err" || fail "$(cat "$work/none.err")"

echo "-- one server: joined at once"
# `ip netns exec` becomes the program: its process is the server's own.
ip netns exec "$ns_a" "$crawlix" --serve --site "$work" </dev/null >/dev/null 2>"$work/serve.log" &
pids+=($!)
disown # killed at the end, quietly
for _ in $(seq 100); do
    grep -q "serving on" "$work/serve.log" && break
    sleep 0.1
done
grep -q "serving on" "$work/serve.log" || fail "the server did not start"
run_in "$socket_b" one "'$crawlix' --join"
wait_for "$socket_b" one "Joined 10.77.0.1:7331."
tmux -L "$socket_b" kill-session -t one

echo "-- a host beside it, after garbage: both listed, the number joins the host"
in_b bash -c 'printf "CRAWLIX?%0200d" 0 >/dev/udp/10.77.0.1/7331; printf x >/dev/udp/10.77.0.1/7331'
run_in "$socket_a" host "'$crawlix' --host=7400 --site '$work'"
wait_for "$socket_a" host "Waiting for the other player to join."
run_in "$socket_b" two "'$crawlix' --join"
wait_for "$socket_b" two "Join which game, or exit? (1-2/X)"
shows "$socket_b" two "1  10.77.0.1:7331          a server pairing players (--serve)" ||
    fail "the server is not listed first"
shows "$socket_b" two "2  10.77.0.1:7400          a game waiting for a player (--host)" ||
    fail "the host is not listed second"
tmux -L "$socket_b" send-keys -t two 2
# Only the host has a player waiting: the game beginning on both screens is the join.
wait_for "$socket_b" two "Welcome to Crawlix"
wait_for "$socket_a" host "Welcome to Crawlix"

echo "-- the host's game began: only the server is found"
run_in "$socket_b" again "'$crawlix' --join"
wait_for "$socket_b" again "Joined 10.77.0.1:7331."
echo "PASS"
