#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
work=$(mktemp -d)
cp fuzz/corpus/* "$work"/
build-fuzz/request_fuzz -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$work" 2>&1 | tail -n 12
rm -rf "$work"
