#!/usr/bin/env bash
# Block editor benchmark: keystroke to painted frame and mount times on a mixed 10,000-block page, beside a bare
# ProseMirror view of the same document, measured in Chromium (bench/editor/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/editor/run.mjs
