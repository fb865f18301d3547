#!/usr/bin/env bash
# Host end-to-end tests: the real norvane (a test build) driven through its test hook. Each test file starts its own
# Xvfb display with openbox; everything runs inside a private D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NORVANE_BIN=${NORVANE_BIN:-$PWD/build/src/norvane}
if [ ! -x "$NORVANE_BIN" ]; then
  echo "host end-to-end: $NORVANE_BIN is missing; run scripts/build.sh first" >&2
  exit 1
fi
# A real window under a virtual display on a busy machine can miss a beat: a failing run is run once more, and said so.
if dbus-run-session -- node --test tests/host/*.test.mjs; then exit 0; fi
echo "host end-to-end: the run failed; running it once more to tell a flaky test from a broken one" >&2
exec dbus-run-session -- node --test tests/host/*.test.mjs
