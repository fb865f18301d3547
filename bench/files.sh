#!/usr/bin/env bash
# Upload benchmark: the upload queue to the loopback test server (1,000 × 100 KB and 10,000 × 1 KB) beside plain
# PUTs at concurrency 2, and enqueueAll over 10,000 documents beside one Latin-1 scan, in Node
# (bench/files/files-bench.test.ts; BENCH_FILES_SCALE scales the counts). Then in Chromium (bench/files/chromium.mjs)
# and the host (bench/files/host.mjs): a 50 MB fetch-and-store beside one GET plus one SHA-256, and preparing a
# 4000 × 3000 photo beside decoding, drawing and encoding it on the page.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd web && npx vitest run --root .. --dir "$PWD/../bench/files" --disable-console-intercept files-bench)
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
node bench/files/chromium.mjs
if [ -x build/src/norvane ]; then
  node -e '
    const r = JSON.parse(process.argv[1]);
    const ms = (n) => `${Math.round(n)} ms`;
    console.log(`host 50 MB fetch-and-store: ${ms(r.storeMs)} | one GET + one SHA-256: ${ms(r.plainMs)} (the webview tells no heap size)`);
    console.log(`host 4000 × 3000 photo (${(r.inputBytes / 1048576).toFixed(0)} MB PNG) pasted until its image block stands: ${ms(r.pasteMs)}` +
      ` | decode, draw and encode (${r.pageType}) on the page: ${ms(r.pageMs)}`);
  ' "$(dbus-run-session -- node bench/files/host.mjs 2>/dev/null | tail -n 1)"
fi
