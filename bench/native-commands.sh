#!/usr/bin/env bash
# Reading a dropped file and saving a file, 50 MB each (median of several runs), beside cat reading and writing the
# same file in the same run: through the real webview (a test build of the host, bench/native-commands/webview.mjs)
# from the call to the last byte, and the native bodies alone.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${BUILD_DIR:-build}")
tool="$BUILD_DIR/bench/native-commands/bench_native_commands"
[ -x "$tool" ] || cmake --build "$BUILD_DIR" --target bench_native_commands >/dev/null
runs=7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 52428800 /dev/urandom >"$work/in.bin"

median_ms() {  # runs a command $runs times, prints the median wall time in ms
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{ printf "%.1f", $1 / 1000 }'
}

cat "$work/in.bin" >/dev/null  # warm the page cache for both sides
read_cat=$(median_ms sh -c "cat '$work/in.bin' >/dev/null")
read_native=$("$tool" read "$work/in.bin" "$runs")
write_cat=$(median_ms sh -c "cat '$work/in.bin' >'$work/cat.bin'")
write_cat_sync=$(median_ms sh -c "cat '$work/in.bin' >'$work/cat.bin' && sync '$work/cat.bin'")
write_native=$("$tool" write "$work/in.bin" "$work/out.bin" "$runs")
cmp -s "$work/in.bin" "$work/out.bin"

webview_read="-" webview_save="-"
if [ -x "$BUILD_DIR/src/norvane" ]; then
  figures=$(NORVANE_BIN="$BUILD_DIR/src/norvane" node bench/native-commands/webview.mjs "$work/in.bin" "$work/saved.bin" "$runs")
  webview_read=$(node -e 'console.log(JSON.parse(process.argv[1]).read.toFixed(1))' "$figures")
  webview_save=$(node -e 'console.log(JSON.parse(process.argv[1]).save.toFixed(1))' "$figures")
  cmp -s "$work/in.bin" "$work/saved.bin"
fi

printf '%-52s %10s\n' "50 MB file, median of $runs runs" "ms"
printf '%-52s %10s\n' "dropped_file_read through the webview" "$webview_read"
printf '%-52s %10s\n' "save_file through the webview" "$webview_save"
printf '%-52s %10s\n' "dropped_file_read body (read_dropped_file)" "$read_native"
printf '%-52s %10s\n' "  baseline: cat FILE >/dev/null" "$read_cat"
printf '%-52s %10s\n' "save_file write (temporary file, fsync, rename)" "$write_native"
printf '%-52s %10s\n' "  baseline: cat FILE >OUT" "$write_cat"
printf '%-52s %10s\n' "  baseline: cat FILE >OUT && sync OUT" "$write_cat_sync"
