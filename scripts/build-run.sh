#!/usr/bin/env bash
# Builds the program a person runs into ./build-run: the host alone, without test hooks, tests or benchmarks.
# SKIP_WEB=1 embeds the web build already in web/dist-desktop instead of building it again.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-run}
[ "${SKIP_WEB:-}" = 1 ] || (cd web && npm run --silent build)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DNORVANE_TEST_HOOKS=OFF \
  -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target norvane
