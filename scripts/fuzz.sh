#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
# target, its seed corpus: each runs for the given time on a copy of its seeds.
for pair in request_fuzz:corpus worker_message_fuzz:worker_corpus events_fuzz:events_corpus; do
  target=${pair%%:*}
  work=$(mktemp -d)
  cp fuzz/"${pair#*:}"/* "$work"/
  echo "== $target"
  build-fuzz/"$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$work" 2>&1 | tail -n 12
  rm -rf "$work"
done
