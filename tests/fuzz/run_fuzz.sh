#!/usr/bin/env bash
# Builds the key-decoding fuzz target with libFuzzer and the address and undefined-behaviour
# sanitizers, and runs it for the given number of seconds on a copy of the seed corpus (so
# the checked-in seeds stay as they are). Exits non-zero when the fuzzer finds a failure.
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

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root" \
    "$root/console/keys.cpp" "$root/console/cp437.cpp" "$root/tests/fuzz/decode_fuzz.cpp" \
    -o "$work/decode_fuzz"

mkdir "$work/corpus"
cp "$root"/tests/fuzz/corpus/* "$work/corpus/"
# Crash inputs land in the work folder; a failing run prints the reproducer's bytes.
cd "$work"
./decode_fuzz -max_total_time="$seconds" -timeout=5 -print_final_stats=1 corpus
