#!/usr/bin/env bash
# Document sync against the loopback test server in Node: a background pass catching up 1,000 and 5,000 documents
# the server changed, and a first pass over 10,000 local documents (documents/s), each beside the same documents
# synced over one raw ws socket speaking the sync protocol with no provider; and a 1 KiB edit's time to its
# acknowledgement (p50/p99) beside the same frame's raw round trip, in the same run.
set -euo pipefail
cd "$(dirname "$0")/../web"
npx vite build --configLoader native --config ../bench/sync/vite.config.mjs
node ../build/bench-sync/run.mjs
