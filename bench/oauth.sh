#!/usr/bin/env bash
# The browser sign-in's loopback listener in the real host: callback sent → query in the page, callback sent →
# answer read, and cancel → null in the page (p50/p99), beside the same callback answered by a loopback server that
# blocks in accept, in the same run. Expects a build in build/ (scripts/bench.sh builds first).
set -euo pipefail
cd "$(dirname "$0")/.."
export NORVANE_BIN=${NORVANE_BIN:-$PWD/${BUILD_DIR:-build}/src/norvane}
node -e '
  const r = JSON.parse(process.argv[1]);
  const line = (name, s) => console.log(`  ${name.padEnd(44)} p50 ${s.p50.toFixed(2)} ms, p99 ${s.p99.toFixed(2)} ms`);
  console.log("sign-in loopback listener (host, " + "GET /callback on 127.0.0.1)");
  line("callback sent → query in the page", r.query);
  line("callback sent → answer read", r.answer);
  line("cancel → null in the page", r.cancel);
  line("baseline: blocking accept, answer read", r.blocking);
' "$(dbus-run-session -- node bench/oauth/host.mjs 2>/dev/null | tail -n 1)"
