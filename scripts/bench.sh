#!/usr/bin/env bash
# Builds everything and runs every benchmark; each prints its figures beside a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
for b in bench/*.sh; do
  [ -f "$b" ] || continue
  echo "=== $b"
  bash "$b"
done
