#!/usr/bin/env bash
# Workspace keys in the page: a fresh device's acceptGrants over 100 chained epochs, and startNewEpoch for 100
# recipients, each beside the bare WebCrypto calls (ECDH, HKDF, AES-GCM, SHA-256) the same work needs. In Chromium
# and in the host, in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
report() {
  node -e '
    const [where, json] = process.argv.slice(1);
    const r = JSON.parse(json);
    const f = (n) => n.toFixed(1);
    console.log(where);
    console.log(`  acceptGrants, ${r.accept.epochs} chained epochs   ${f(r.accept.acceptMs)} ms   baseline: the bare calls ${f(r.accept.bareMs)} ms`);
    console.log(`  startNewEpoch, ${r.start.recipients} recipients     ${f(r.start.startMs)} ms   baseline: the bare calls ${f(r.start.bareMs)} ms`);
  ' "$1" "$2"
}
report "Chromium" "$(node bench/workspace-keys/chromium.mjs)"
if [ -x build/src/norvane ]; then
  report "host webview (WebKitGTK)" "$(dbus-run-session -- node bench/e2ee/host.mjs keysBench 2>/dev/null | tail -n 1)"
fi
