#!/usr/bin/env bash
# applyBlockEdits with 100 operations on a 10,000-block page, and blockChanges of two 2000-block versions, beside
# one Y.Doc transaction making the same edits directly, in the same run.
set -euo pipefail
cd "$(dirname "$0")/../web"
npx vite build --configLoader native --config ../bench/block-edits/vite.config.mjs
node ../build/bench-block-edits/run.mjs
