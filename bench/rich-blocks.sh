#!/usr/bin/env bash
# Rich block benchmark: a 5,000-line code block (mount to highlighted, keystroke to painted frame) beside the
# highlighter alone, and 200 equations (mount to all drawn) beside KaTeX alone, in Chromium (bench/rich-blocks/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/rich-blocks/run.mjs
