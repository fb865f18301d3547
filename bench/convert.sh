#!/usr/bin/env bash
# Markdown conversion of a 10,000-block page beside the Markdown toolkit alone on the same text.
set -euo pipefail
cd "$(dirname "$0")/../web"
npx vite build --configLoader native --config ../bench/convert/vite.config.mjs
node ../build/bench-convert/run.mjs
