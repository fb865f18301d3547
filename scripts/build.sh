#!/usr/bin/env bash
# Builds the web application (both builds) and the test build of the native host into ./build: the host with its test
# hooks, tests and benchmarks. The program a person runs is built by scripts/build-run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
(cd web && npm run --silent build)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DNORVANE_TEST_HOOKS=ON "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
