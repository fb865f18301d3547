#!/usr/bin/env bash
# Installs what is needed, builds and starts Norvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build-run.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
There is no display here, so the desktop window cannot open.
Either run it on a virtual display:
    xvfb-run -a dbus-run-session -- build-run/src/norvane
or use the browser build, served on http://127.0.0.1:4173/ :
    (cd web && npx vite preview --outDir dist-browser --port 4173)
MSG
  exit 1
fi
exec build-run/src/norvane "$@"
