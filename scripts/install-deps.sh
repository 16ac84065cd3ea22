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
  xvfb xauth xdotool xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils chromium cups cups-bsd fonts-inter fonts-noto-core imagemagick sqlite3
  unzip libxml2-utils dosfstools zbar-tools minisign openssl
  nodejs
)
# A fresh machine's first boot often runs its own package updates: while another run holds
# the package lock apt-get stops at once, so wait for the lock (up to a bound) and try again.
# Nothing is changed by a run refused for the lock, so running it again is safe.
LOCK_WAIT_SECONDS=${VORN_APT_LOCK_WAIT_SECONDS:-900}
apt_get() {
  local waited=0 err status
  err=$(mktemp)
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get "$@" 2>"$err" || status=$?
    if ((status == 0)); then
      cat "$err" >&2
      rm -f "$err"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return "$status"
    fi
    if ((waited >= LOCK_WAIT_SECONDS)); then
      cat "$err" >&2
      rm -f "$err"
      echo "Another package run still holds the package lock after ${LOCK_WAIT_SECONDS} s; let it finish (or stop it) and run this again." >&2
      return "$status"
    fi
    if ((waited == 0)); then
      echo "Another package run holds the package lock (a fresh machine updates itself at first boot); waiting for it, up to ${LOCK_WAIT_SECONDS} s..." >&2
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  echo "Installing Debian packages: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
