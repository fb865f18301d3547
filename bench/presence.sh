#!/usr/bin/env bash
# Other people's carets on pages of 3,000 and 10,000 paragraphs in Chromium: keystroke to painted frame with another
# person's caret drawn, beside nobody else there and no presence, in the same run; and the cost of finding one's
# own caret's place to share it (bench/presence/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/presence/run.mjs
