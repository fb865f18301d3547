#!/usr/bin/env bash
# Host benchmarks: start-up beside a blank WebKitGTK window, and the command channel beside plain asset fetches.
# Expects a build in build/ (scripts/bench.sh builds first).
set -euo pipefail
cd "$(dirname "$0")/.."
export NORVANE_BIN=${NORVANE_BIN:-$PWD/${BUILD_DIR:-build}/src/norvane}
for b in bench/host/*.mjs; do
  echo "--- $b"
  dbus-run-session -- node "$b"
done
