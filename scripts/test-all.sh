#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test suite. Exits non-zero when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1

failed=()
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
suite() {
  local name=$1; shift
  local log="$logs/${name// /-}.log"
  echo "=== $name"
  if "$@" 2>&1 | tee "$log"; then
    echo "=== $name: passed"
  else
    echo "=== $name: FAILED"
    failed+=("$name")
    failure_lines+=("--- $name" "$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -a -E '(^| )(FAIL|not ok|×|✗)( |$)|\(Failed\)|AssertionError|Error: ' | head -n 40)")
  fi
}
failure_lines=()

suite "native unit tests" ctest --test-dir build --output-on-failure -j"$(nproc)"
suite "test server" node --test tests/server/
suite "web type check" bash -c 'cd web && npx tsc --noEmit -p .'
suite "web layers" bash -c 'cd web && npm run --silent check-layers'
suite "web unit tests" bash -c 'cd web && npx vitest run'
suite "browser end-to-end" bash -c 'cd web && npx vitest run -c vitest.e2e.config.ts'
if [ -f tests/host/run.sh ]; then
  suite "host end-to-end" bash tests/host/run.sh
fi

if [ ${#failed[@]} -gt 0 ]; then
  # Repeated at the end, where a truncated log still shows them.
  echo "=== what failed"
  printf '%s\n' "${failure_lines[@]}"
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
