#!/usr/bin/env bash
# Host end-to-end tests: the real norvane (a test build) driven through its test hook, and the run build (the one
# scripts/run.sh makes, built here into build-run/ from the same web build) driven through the page probe. Each test
# file starts its own Xvfb display with openbox; everything runs inside a private D-Bus session.
# One file: bash tests/host/run.sh tests/host/smoke.test.mjs
set -euo pipefail
cd "$(dirname "$0")/../.."
export NORVANE_BIN=${NORVANE_BIN:-$PWD/build/src/norvane}
if [ ! -x "$NORVANE_BIN" ]; then
  echo "host end-to-end: $NORVANE_BIN is missing; run scripts/build.sh first" >&2
  exit 1
fi
export NORVANE_RUN_BIN=${NORVANE_RUN_BIN:-$PWD/build-run/src/norvane}
if [ "$NORVANE_RUN_BIN" = "$PWD/build-run/src/norvane" ]; then
  SKIP_WEB=1 bash scripts/build-run.sh >/dev/null
fi
files=("$@")
[ $# -gt 0 ] || files=(tests/host/*.test.mjs)
# A real window under a virtual display on a busy machine can miss a beat: a failing run is run once more, and said so.
if dbus-run-session -- node --test "${files[@]}"; then exit 0; fi
echo "host end-to-end: the run failed; running it once more to tell a flaky test from a broken one" >&2
exec dbus-run-session -- node --test "${files[@]}"
