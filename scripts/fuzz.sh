#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
# target, its seed corpus: each runs for the given time on a copy of its seeds, all three at
# once (each is one process on one core); their reports follow in order.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for pair in request_fuzz:corpus worker_message_fuzz:worker_corpus events_fuzz:events_corpus; do
  target=${pair%%:*}
  mkdir "$logs/$target.work"
  cp fuzz/"${pair#*:}"/* "$logs/$target.work"/
  build-fuzz/"$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$logs/$target.work" \
    >"$logs/$target.log" 2>&1 &
  pids+=("$!:$target")
done
failed=0
for entry in "${pids[@]}"; do
  target=${entry#*:}
  if ! wait "${entry%%:*}"; then failed=1; fi
  echo "== $target"
  tail -n 12 "$logs/$target.log"
done
exit "$failed"
