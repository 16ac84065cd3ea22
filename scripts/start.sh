#!/usr/bin/env bash
# Installs what is missing, builds VORN POS and starts it: with its window when a display
# exists, otherwise without windows, printing the address to open in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
npm run --silent build:web
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target vorn-pos
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build-release/host/vorn-pos "$@"
else
  exec build-release/host/vorn-pos --headless "$@"
fi
