#!/usr/bin/env bash
# Trash benchmark: opening and emptying the trash screen with 5,000 trashed pages beside listing the same nodes from
# the index document alone, measured in Chromium (bench/trash/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/trash/run.mjs
