#!/usr/bin/env bash
# Workspaces, in Node: reconciling 500 server workspaces against 500 local entries (time and meta writes) beside one
# read and one write of that list; opening a 10,000-node workspace to ready beside loading its index document
# alone; 100,000 remote-sync transactions on a guarded document beside an unguarded one.
set -euo pipefail
cd "$(dirname "$0")/../web"
npx vite build --configLoader native --config ../bench/workspaces/vite.config.mjs
node ../build/bench-workspaces/run.mjs
