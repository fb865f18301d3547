#!/usr/bin/env bash
# Database engine on a seeded 10,000-row database of 8 properties (20 options, 50 people, 30% empty), in Node:
# reading the snapshot, a filtered, sorted and person-grouped query, a search keystroke, one cell edit to its watch
# report, a text-to-select type change and its undo, an import of 10,000 rows and the document sizes; beside plain
# filter and sort with one Intl.Collator over the same rows as plain objects, and a bare Y.Map write with one
# observer, in the same run.
set -euo pipefail
cd "$(dirname "$0")/../web"
npx vite build --configLoader native --config ../bench/databases/vite.config.mjs
node ../build/bench-databases/run.mjs
