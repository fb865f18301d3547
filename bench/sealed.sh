#!/usr/bin/env bash
# Sealed documents and files in Node: sealing and opening a 50 MB file (MB/s) beside bare AES-GCM on the same bytes;
# an edit through the bridge and a compaction of 101 entries beside Y.encodeStateAsUpdate plus AES-GCM of the same
# state; encrypting 1,000 pages through the loopback test server beside syncing the same pages plain. Same run.
set -euo pipefail
cd "$(dirname "$0")/../web"
npx vite build --configLoader native --config ../bench/sealed/vite.config.mjs
node ../build/bench-sealed/run.mjs
