#!/usr/bin/env bash
# Sharing benchmark (bench/sharing/sharing-bench.test.ts, in Node over the in-memory store): uploading a local
# workspace of 5,000 pages naming 500 files under its own id beside opening and saving the same documents unchanged,
# and Save to Inbox of a 200-part note beside writing the same blocks into a new page.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd web && npx vitest run --root .. --dir "$PWD/../bench/sharing" --disable-console-intercept sharing-bench)
