#!/usr/bin/env bash
# Store benchmark: appends and loads in Chromium over OPFS beside sqlite-wasm and native SQLite (bench/store/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
if [ ! -x build/bench/store/store_native_append ]; then
  cmake -S . -B build >/dev/null
  cmake --build build --target store_native_append >/dev/null
fi
node bench/store/run.mjs
