# shellcheck shell=bash disable=SC2034 # its variables are for the scripts that source it
# deploy/haproxy.cfg as a public server runs it, on 127.0.0.1, for the scripts that test through
# it (sourced, not run): a test authority and a certificate for localhost and 127.0.0.1 made with
# openssl, three `crawlix --serve` on ports the system hands out, and HAProxy in front of them.
#
#   source tests/deploy/proxy_stack.sh
#   proxy_stack_start CRAWLIX [SITE]    # SITE: the page the servers serve
#
# Then: $work (a temporary folder, its logs server1..3.log and haproxy.log), $work/ca.pem (the
# authority, for SSL_CERT_FILE or curl), $spki (the certificate's public key hash, for a
# browser), $proxy_port, $ports (the servers'), $server_pids. Every wait is bounded; everything
# started is stopped, and the folder removed, when the script ends (its EXIT trap is set here;
# a script that needs more cleaning adds to proxy_stack_cleanups).
proxy_stack_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
pids=()
proxy_stack_cleanups=()
proxy_stack_cleanup() {
    local step
    for step in "${proxy_stack_cleanups[@]}"; do
        $step || true
    done
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true # reaped here, the shell says nothing of their ends
    done
    rm -rf "$work"
    return 0
}
trap proxy_stack_cleanup EXIT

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

health() { curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$1/healthz" || true; }
wait_health() {
    local port=$1 status=$2
    for _ in $(seq 100); do
        [ "$(health "$port")" = "$status" ] && return 0
        sleep 0.1
    done
    fail "the server on port $port never answered $status on /healthz"
}

proxy_stack_certificate() {
    echo "-- a test authority and a certificate for localhost"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
        -subj "/CN=Crawlix proxy test CA" -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
        -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$work/san.ext"
    openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
        -CAcreateserial -days 2 -extfile "$work/san.ext" -out "$work/server.pem" 2>/dev/null
    cat "$work/server.pem" "$work/server.key" >"$work/haproxy.pem"
    # What a browser is told to trust: this key, and no other unknown one.
    spki=$(openssl x509 -in "$work/server.pem" -pubkey -noout | openssl pkey -pubin -outform der |
        openssl dgst -sha256 -binary | base64)
}

proxy_stack_start() {
    local crawlix=$1 site=${2:-}
    local site_option=()
    [ -z "$site" ] || site_option=(--site "$site")
    proxy_stack_certificate
    read -r proxy_port port1 port2 port3 < <(free_ports 4)
    ports=("$port1" "$port2" "$port3")
    server_pids=()
    local index
    for index in 0 1 2; do
        "$crawlix" --serve="127.0.0.1:${ports[$index]}" "${site_option[@]}" </dev/null \
            2>"$work/server$((index + 1)).log" &
        server_pids+=("$!")
        pids+=("$!")
    done
    local port
    for port in "${ports[@]}"; do
        wait_health "$port" 200
    done

    CRAWLIX_CERT="$work/haproxy.pem" CRAWLIX_LISTEN="127.0.0.1:$proxy_port" \
        CRAWLIX_SERVER_1="127.0.0.1:$port1" CRAWLIX_SERVER_2="127.0.0.1:$port2" \
        CRAWLIX_SERVER_3="127.0.0.1:$port3" \
        haproxy -db -f "$proxy_stack_root/deploy/haproxy.cfg" >"$work/haproxy.log" 2>&1 &
    pids+=("$!")
    proxy="localhost:$proxy_port"
    for _ in $(seq 100); do
        curl -s -o /dev/null --max-time 2 --cacert "$work/ca.pem" "https://$proxy/healthz" && break
        sleep 0.1
    done
    [ "$(curl -s --max-time 2 --cacert "$work/ca.pem" "https://$proxy/healthz")" = ok ] ||
        fail "the proxy does not answer https://$proxy/healthz"
}
