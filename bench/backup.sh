#!/usr/bin/env bash
# Backup benchmark (bench/backup/backup-bench.test.ts, in Node): building 2,000 pages and 500 MB of blobs beside
# fflate zipping plus SHA-256 of the same bytes, restoring beside CRC-32, SHA-256 and one transaction of the same
# rows, and memory store search of 1,000 pages beside a plain scan. BENCH_BLOB_MB changes the blob total. Then the
# same build and restore in Chromium over OPFS (bench/backup/chromium.mjs, BENCH_BROWSER_BLOB_MB, 100 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
(cd web && npx vitest run --root .. --dir "$PWD/../bench/backup" --disable-console-intercept backup-bench)
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/backup/chromium.mjs
