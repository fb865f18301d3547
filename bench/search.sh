#!/usr/bin/env bash
# Search benchmark: query latency over 10,000 and 50,000 pages beside the bare FTS5 MATCH, the first full index build
# of 10,000 pages beside bare inserts, and the keystroke-to-searchable delay beside the bare page timer (in Node over
# the store and indexer, then in Chromium over the whole road of an edit).
set -euo pipefail
cd "$(dirname "$0")/.."
(cd web && npx vitest run --root .. --dir "$PWD/../bench/search" --disable-console-intercept search-bench)
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/search/browser.mjs
