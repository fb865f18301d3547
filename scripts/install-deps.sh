#!/usr/bin/env bash
# Installs every Debian package the build, the app and the tests need, then the web packages from the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

PACKAGES=(
  # build
  build-essential cmake pkg-config brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev libsecret-1-dev libsodium-dev
  libcurl4-openssl-dev libbrotli-dev libzip-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpcre2-dev
  # tests: virtual display, window manager, session bus, keyring, browser
  xvfb xauth openbox dbus dbus-x11 gnome-keyring libsecret-tools xdotool xclip x11-utils
  chromium sqlite3 fonts-dejavu-core
  # update tests and benchmark: signing, packing and the reference tools
  minisign zip unzip curl openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ -f web/package-lock.json ]; then
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund)
  fi
fi
if [ -f tests/server/package-lock.json ]; then
  if [ ! -d tests/server/node_modules ] || [ tests/server/package-lock.json -nt tests/server/node_modules/.package-lock.json ]; then
    (cd tests/server && npm ci --no-audit --no-fund)
  fi
fi
