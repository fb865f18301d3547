#!/usr/bin/env bash
# Import benchmark in Chromium (bench/import/chromium.mjs): a generated archive of 2,000 linked Markdown pages in
# folders with 500 images planned and imported over OPFS (planning, each phase, total, longest main-thread task,
# index size) beside unzipSync plus markdownToBlocks alone, then exported beside blocksToMarkdown plus zipping alone.
# BENCH_IMPORT_PAGES and BENCH_IMPORT_IMAGES change the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/import/chromium.mjs
