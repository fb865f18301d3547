#!/usr/bin/env bash
# Database screens benchmark: a 10,000-row table (first render, a scroll from top to bottom, wrap off and on) and a
# 10,000-card board (first render, one card dragged to the next lane), beside the list virtualiser alone drawing the
# same rows and cards as plain text, measured in Chromium through the harness (bench/database-screens/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/database-screens/run.mjs
