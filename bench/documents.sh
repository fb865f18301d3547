#!/usr/bin/env bash
# Documents benchmark: opening a workspace of 10,000 nodes and one tree change on it, beside Y.applyUpdate of the
# same index document alone, measured in Chromium (bench/documents/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/documents/run.mjs
