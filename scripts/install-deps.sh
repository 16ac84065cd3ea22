#!/usr/bin/env bash
# Installs what building, running and testing VORN POS needs: Debian packages and the
# front end's npm packages (from the committed lock file). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libboost1.81-dev nlohmann-json3-dev libsqlite3-dev libwebkit2gtk-4.1-dev libcups2-dev
  libsodium-dev libssl-dev libcurl4-openssl-dev zlib1g-dev libicu-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth xdotool chromium cups cups-bsd fonts-inter fonts-noto-core imagemagick sqlite3
  unzip libxml2-utils dosfstools zbar-tools
  nodejs
)
missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  echo "Installing Debian packages: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
