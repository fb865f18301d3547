#!/usr/bin/env bash
# Reading a small JSON route (the server information) from the loopback TLS test server through the connection's
# apiFetch, in Chromium (harness page, desktop adapter over a fake channel) and in the real host (token read from the
# keyring on every call), each beside a bare fetch with a fixed header in the same run: p50/p99 and requests/s.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
report() {
  node -e '
    const [where, json] = process.argv.slice(1);
    const r = JSON.parse(json);
    const line = (name, s, rate) => console.log(`  ${name.padEnd(34)} p50 ${s.p50.toFixed(3)} ms, p99 ${s.p99.toFixed(3)} ms, ${rate.toFixed(0)} requests/s`);
    console.log(where);
    line("apiFetch", r.api, r.apiRate);
    line("baseline: fetch, fixed header", r.bare, r.bareRate);
  ' "$1" "$2"
}
report "Chromium (GET /api/v1/server over loopback TLS)" "$(node bench/session/chromium.mjs)"
if [ -x build/src/norvane ]; then
  report "host webview (token from the keyring each call)" "$(dbus-run-session -- node bench/session/host.mjs 2>/dev/null)"
fi
