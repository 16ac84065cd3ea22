#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the C++ tests (built with
# AddressSanitizer and UndefinedBehaviorSanitizer) through ctest, the front end's tests
# through vitest, the end-to-end tests in headless Chromium against the real binary, the
# windowed smoke test under Xvfb, and the fuzz targets for a fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
JOBS=$(nproc)

# Each step's time is kept for the closing line.
step_times=()
step_name=""
step_began=$SECONDS
end_step() {
  [ -z "$step_name" ] || step_times+=("$step_name $((SECONDS - step_began))s")
}
step() {
  end_step
  step_name=$1
  step_began=$SECONDS
  printf '\n==== %s\n' "$*"
}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

step "Installing dependencies"
scripts/install-deps.sh

step "Building the front end"
npm run --silent build:web

step "Building (sanitizers on)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVORN_SANITIZE=ON \
  -DVORN_TEST_SEAMS=ON -DVORN_WERROR=ON >/dev/null
cmake --build build -j "$JOBS"

step "Checking message keys"
node tests/check-message-keys.mjs

step "C++ tests"
# The longest tests start first when ctest knows their cost; a clean build has no record
# of it yet, so it starts from the costs kept with the tests.
costs=build/Testing/Temporary/CTestCostData.txt
if [ ! -s "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest_costs.txt "$costs"
fi
# Each test is a process of its own, and ASan registers every global of the test binary at
# each start: over a second of CPU a test, most of the run's start-up cost. Heap and stack
# checks stay on; a global's overflow is left to the host's and the end-to-end runs.
ASAN_OPTIONS="$ASAN_OPTIONS:report_globals=0" ctest --test-dir build --output-on-failure -j "$((JOBS * 2))" --output-junit "$logs/ctest.xml"

vitest_run() {
  nice -n "$1" npx vitest run --config web/vite.config.ts --reporter=default --reporter=json \
    --outputFile.json="$logs/vitest.json" "${@:2}"
}
# On a machine of eight cores or more the front end's tests run beside the end-to-end files
# (niced, on three workers), on the cores those files leave idle while they wait on their
# pages; their report follows that step. Smaller machines run them here, one step after another.
vitest_pid=""
if [ "$JOBS" -ge 8 ]; then
  vitest_run 10 --maxWorkers=3 >"$logs/vitest.out" 2>&1 &
  vitest_pid=$!
else
  step "Front-end tests"
  vitest_run 0
fi

step "End-to-end tests"
# Three files at once where there are cores for three hosts and three browsers under the
# sanitizers (a file spends most of its time waiting on its page); one at a time on smaller
# machines, where the tests' waits would run out. A test still running after ten minutes
# fails instead of holding the run open.
E2E_FILES_AT_ONCE=$(( JOBS >= 8 ? 3 : 1 ))
# On such a machine the fuzzers (three processes, a minute each, after their own build) run
# beside the end-to-end files, niced, on cores those files leave idle; their report follows.
fuzz_pid=""
if [ "$JOBS" -ge 8 ]; then
  CMAKE_BUILD_PARALLEL_LEVEL=2 nice scripts/fuzz.sh "${VORN_FUZZ_SECONDS:-60}" >"$logs/fuzz" 2>&1 &
  fuzz_pid=$!
fi
# The longest files start first (tests/run-e2e.mjs), so that none starts late and ends the run.
VORN_POS_BIN="$PWD/build/host/vorn-pos" node --experimental-websocket tests/run-e2e.mjs --concurrency="$E2E_FILES_AT_ONCE" \
  --timeout=600000 tests/e2e/ tests/standin/ | tee "$logs/e2e"

if [ -n "$vitest_pid" ]; then
  step "Front-end tests (run beside the end-to-end tests)"
  vitest_status=0
  wait "$vitest_pid" || vitest_status=$?
  cat "$logs/vitest.out"
  [ "$vitest_status" -eq 0 ] || exit "$vitest_status"
fi

step "Fuzzing the request readers"
if [ -n "$fuzz_pid" ]; then
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$logs/fuzz"
  [ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"
else
  scripts/fuzz.sh "${VORN_FUZZ_SECONDS:-60}"
fi
end_step

# One closing line for the whole run, with the counts each runner reported (each step above
# already stopped the run on a failure).
counts() {  # a runner's counts, or a stop when its report cannot be read
  [ -n "$2" ] || { echo "the $1 report gave no counts" >&2; return 1; }
  echo "$2"
}
ctest_counts=$(counts ctest "$(node -e 'const xml = require("fs").readFileSync(process.argv[1], "utf8");
  const suite = /<testsuite\b([^>]*)>/.exec(xml)?.[1] ?? "";
  const n = (k) => new RegExp(`\\b${k}="(\\d+)"`).exec(suite)?.[1];
  const all = ["tests", "failures", "disabled", "skipped"].map(n);
  if (all.every((v) => v !== undefined)) console.log(all.join(" "));' "$logs/ctest.xml")")
read -r c_total c_failed c_disabled c_skipped <<<"$ctest_counts"
vitest_counts=$(counts vitest "$(node -e 'const r = require(process.argv[1]);
  console.log(r.numPassedTests, r.numFailedTests, r.numPendingTests + r.numTodoTests)' "$logs/vitest.json")")
read -r v_passed v_failed v_skipped <<<"$vitest_counts"
e2e_counts=$(counts e2e "$(sed -nE 's/^# (pass|fail|cancelled|skipped|todo) ([0-9]+)$/\2/p' "$logs/e2e" | tail -n 5 | xargs)")
read -r e_passed e_failed e_cancelled e_skipped e_todo <<<"$e2e_counts"
printf '\nAll steps passed in %dm %02ds. ctest: %d passed, %d failed, %d skipped; vitest: %d passed, %d failed, %d skipped; e2e: %d passed, %d failed, %d skipped\n' \
  $((SECONDS / 60)) $((SECONDS % 60)) \
  $((c_total - c_failed - c_disabled - c_skipped)) "$c_failed" $((c_disabled + c_skipped)) \
  "$v_passed" "$v_failed" "$v_skipped" \
  "$e_passed" $((e_failed + e_cancelled)) $((e_skipped + e_todo))
printf 'Steps: %s\n' "$(IFS=,; echo "${step_times[*]}" | sed 's/,/, /g')"
