#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer and the address and undefined-behaviour sanitizers,
# and runs each for the given number of seconds on a copy of its seed corpus (so the
# checked-in seeds stay as they are): the key decoder, the terminfo reader on raw bytes, and
# the whole game on the headless console with fuzzed keys, timing and window sizes, and the
# online protocol with a room in play fed by a fuzzed player, the local network's discovery
# datagrams, and the recording reader. Exits
# non-zero when a fuzzer finds a failure.
# Usage: tests/fuzz/run_fuzz.sh SECONDS
set -euo pipefail

if [[ $# -ne 1 || ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS" >&2
    exit 2
fi
seconds=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I"$root")
# The game, its console core and the headless device, whatever files the core is split into.
game_sources=("$root"/console/*.cpp "$root"/engine/*.cpp "$root"/screens/*.cpp
              "$root"/devices/headless/*.cpp)

clang++ "${flags[@]}" "$root/console/keys.cpp" "$root/console/cp437.cpp" \
    "$root/tests/fuzz/decode_fuzz.cpp" -o "$work/decode_fuzz"
clang++ "${flags[@]}" "$root/devices/terminal/erase_colour.cpp" \
    "$root/tests/fuzz/terminfo_fuzz.cpp" -o "$work/terminfo_fuzz"
clang++ "${flags[@]}" "${game_sources[@]}" "$root/tests/fuzz/game_fuzz.cpp" \
    -o "$work/game_fuzz"
# The room takes its steering from the game's own table.
clang++ "${flags[@]}" "${game_sources[@]}" "$root/net/protocol.cpp" "$root/net/room.cpp" \
    "$root/net/watching.cpp" "$root/net/room_list.cpp" "$root/net/addresses.cpp" \
    "$root/tests/fuzz/protocol_fuzz.cpp" -o "$work/protocol_fuzz"
clang++ "${flags[@]}" "$root/net/discovery.cpp" "$root/net/addresses.cpp" \
    "$root/tests/fuzz/discovery_fuzz.cpp" -o "$work/discovery_fuzz"
clang++ "${flags[@]}" "$root/record/recording.cpp" "$root/tests/fuzz/recording_fuzz.cpp" \
    -o "$work/recording_fuzz"

# Crash inputs land in the work folder; a failing run prints the reproducer's bytes.
cd "$work"
for target in decode terminfo game protocol discovery recording; do
    echo "-- $target"
    mkdir "$target.corpus"
    cp "$root/tests/fuzz/${target}_corpus"/* "$target.corpus/"
    # A game input is records of a few bytes each: a short one is a whole game already.
    max_len=()
    [ "$target" = game ] && max_len=(-max_len=512)
    "./${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        "${max_len[@]}" "$target.corpus"
done
