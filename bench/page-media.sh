#!/usr/bin/env bash
# Page media benchmark: a page with a cover, an icon and 100 stored images (open to all drawn) beside bare image
# elements on object URLs of the same blobs, and a page made from a 1,000-block template beside the template copy
# alone, in Chromium (bench/page-media/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/page-media/run.mjs
