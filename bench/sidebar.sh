#!/usr/bin/env bash
# Sidebar benchmark: the page tree of 10,000 nodes (first render, expand-all, one drag frame) beside the same
# virtualiser drawing plain rows, measured in Chromium (bench/sidebar/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/sidebar/run.mjs
