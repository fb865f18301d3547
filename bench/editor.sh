#!/usr/bin/env bash
# Block editor benchmark: keystroke to painted frame, mount times and the longest frame of idle drawing on mixed
# pages of up to 10,000 blocks, beside a bare ProseMirror view of the same document, measured in Chromium
# (bench/editor/run.mjs); then a 40,000-paragraph paste and the typing after it, beside the bare view pasting the
# same text (bench/editor/paste.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/editor/run.mjs
node bench/editor/paste.mjs
