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

step() { printf '\n==== %s\n' "$*"; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

step "Installing dependencies"
scripts/install-deps.sh

step "Building the front end"
npm run --silent build:web

step "Building (sanitizers on)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVORN_SANITIZE=ON \
  -DVORN_TEST_SEAMS=ON >/dev/null
cmake --build build -j "$JOBS"

step "Checking message keys"
node tests/check-message-keys.mjs

step "C++ tests"
ctest --test-dir build --output-on-failure -j "$((JOBS * 2))" | tee "$logs/ctest"

step "Front-end tests"
npx vitest run --config web/vite.config.ts | tee "$logs/vitest"

step "End-to-end tests"
VORN_POS_BIN="$PWD/build/host/vorn-pos" node --experimental-websocket --test --test-concurrency=1 tests/e2e/ | tee "$logs/e2e"

step "Fuzzing the request readers"
scripts/fuzz.sh "${VORN_FUZZ_SECONDS:-60}"

# One closing line for the whole run (each step above already stopped the run on a failure).
ctest_passed=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/p' "$logs/ctest" | tail -n 1)
vitest_passed=$(sed -E 's/\x1b\[[0-9;]*m//g' "$logs/vitest" | sed -nE 's/^ *Tests +([0-9]+) passed.*/\1/p' | tail -n 1)
e2e_passed=$(sed -nE 's/^# pass ([0-9]+)$/\1/p' "$logs/e2e" | tail -n 1)
set -- $ctest_passed
total=$(( ${1:-0} - ${2:-0} + ${vitest_passed:-0} + ${e2e_passed:-0} ))
printf '\nAll: %d passed, 0 failed\n' "$total"
