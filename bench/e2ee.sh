#!/usr/bin/env bash
# Encryption in the page: an unlock at 600,000 PBKDF2 iterations (derive, unwrap, import, store) beside one bare
# PBKDF2 derive; sealing and opening a SealedEntry of 1 KiB and 1 MiB beside bare AES-GCM on the same bytes; opening a
# KeyGrant beside two bare ECDH derivations. In Chromium and in the host, each beside its baseline in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
report() {
  node -e '
    const [where, json] = process.argv.slice(1);
    const r = JSON.parse(json);
    const f = (n) => n.toFixed(n < 10 ? 3 : 1);
    console.log(where);
    console.log(`  unlock (600,000 iterations)        ${f(r.unlock.unlockMs)} ms   baseline: bare PBKDF2 derive ${f(r.unlock.bareDeriveMs)} ms`);
    for (const [name, e] of [["SealedEntry 1 KiB", r.entry1KiB], ["SealedEntry 1 MiB", r.entry1MiB]]) {
      console.log(`  ${name.padEnd(34)} seal ${f(e.sealMBps)} MB/s, open ${f(e.openMBps)} MB/s   baseline: AES-GCM ${f(e.bareEncryptMBps)} / ${f(e.bareDecryptMBps)} MB/s`);
    }
    console.log(`  KeyGrant open                      ${f(r.grant.openMs)} ms   baseline: two ECDH ${f(r.grant.twoEcdhMs)} ms`);
  ' "$1" "$2"
}
report "Chromium" "$(node bench/e2ee/chromium.mjs)"
if [ -x build/src/norvane ]; then
  report "host webview (WebKitGTK)" "$(dbus-run-session -- node bench/e2ee/host.mjs 2>/dev/null | tail -n 1)"
fi
