#!/usr/bin/env bash
# Mirror store benchmark: mapply of 1 KiB entries, a 50 MiB staged blob, the direct session, a full copy; each
# beside bare SQLite doing the same statements in the same run. Scale with NORVANE_BENCH_ENTRIES (default 20000) and
# NORVANE_BENCH_COPY_MB (default 1024). Expects a build in ${BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/norvane-mirror-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$BUILD_DIR/bench/mirror/mirror_bench" "$scratch/run"
