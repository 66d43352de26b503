#!/usr/bin/env bash
# CPU time and peak memory of crawlix while a game is played: builds the benchmark tree and
# plays one-player for SECONDS (default 60) on a pseudo-terminal, printing /proc figures.
# Usage: bench/measure_play.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCRAWLIX_BENCH=ON -DCRAWLIX_TESTS=OFF >/dev/null
cmake --build build-bench --target crawlix crawlix_play_probe >/dev/null
./build-bench/bench/crawlix_play_probe ./build-bench/crawlix "${1:-60}"
