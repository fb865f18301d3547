#!/usr/bin/env bash
# Installing a 100 MB release from the loopback HTTPS feed (node tests/server/cli.mjs --updates): download, minisign
# check, unpack and switch through the updater (MB/s, peak RSS, progress messages/s), beside curl -o, minisign -V
# and unzip of the same package in the same run. Median of several runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${BUILD_DIR:-build}")
tool="$BUILD_DIR/bench/updates/bench_updates"
[ -x "$tool" ] || cmake --build "$BUILD_DIR" --target bench_updates >/dev/null
runs=5
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/files" "$work/pack"
head -c 104857600 /dev/urandom >"$work/pack/data.bin"
printf 'program' >"$work/pack/norvane"
chmod 755 "$work/pack/norvane"
(cd "$work/pack" && zip -q -0 -X "$work/files/package.zip" norvane data.bin)
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null 2>&1
minisign -S -s "$work/key.sec" -m "$work/files/package.zip" -t "version:0.14.0" >/dev/null 2>&1

node tests/server/cli.mjs --updates "$work/files" >"$work/server.json" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.json" ] && break; sleep 0.1; done
url=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).url)' "$work/server.json")
ca=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).caFile)' "$work/server.json")
signature=$(base64 -w0 "$work/files/package.zip.minisig")
printf '{"version":"0.14.0","url":"%s/updates/package.zip","signature":"%s"}' "$url" "$signature" >"$work/files/latest.json"
size=$(stat -c %s "$work/files/package.zip")

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
ms_of() {  # wall time of one command in ms
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

install_ms=() rss=() rates=()
curl_ms=() verify_ms=() unzip_ms=()
for _ in $(seq "$runs"); do
  root="$work/root"
  rm -rf "$root" && mkdir -p "$root/versions/0.13.0" && ln -s versions/0.13.0 "$root/current"
  line=$("$tool" "$url/downloads/desktop/latest.json" "$ca" "$work/key.pub" "$root")
  seconds=$(node -e 'console.log(JSON.parse(process.argv[1]).seconds)' "$line")
  install_ms+=($(node -e 'console.log(Math.round(JSON.parse(process.argv[1]).seconds * 1000))' "$line"))
  rss+=($(node -e 'console.log(Math.round(JSON.parse(process.argv[1]).peak_rss_kb / 1024))' "$line"))
  rates+=($(node -e 'const f = JSON.parse(process.argv[1]); console.log(Math.round(f.messages / f.seconds))' "$line"))
  curl_ms+=($(ms_of curl -s --cacert "$ca" -o "$work/curl.zip" "$url/updates/package.zip"))
  verify_ms+=($(ms_of minisign -V -p "$work/key.pub" -m "$work/files/package.zip"))
  rm -rf "$work/unzipped"
  unzip_ms+=($(ms_of unzip -q "$work/files/package.zip" -d "$work/unzipped"))
done

mb=$(node -e 'console.log((Number(process.argv[1]) / 1048576).toFixed(1))' "$size")
mbps() { node -e 'console.log((Number(process.argv[1]) / 1048576 / (Number(process.argv[2]) / 1000)).toFixed(0))' "$size" "$1"; }
install=$(printf '%s\n' "${install_ms[@]}" | median)
curl_t=$(printf '%s\n' "${curl_ms[@]}" | median)
verify=$(printf '%s\n' "${verify_ms[@]}" | median)
unzip_t=$(printf '%s\n' "${unzip_ms[@]}" | median)
printf '%-56s %8s %8s\n' "$mb MB package, median of $runs runs" "ms" "MB/s"
printf '%-56s %8s %8s\n' "update_install (download, verify, unpack, switch)" "$install" "$(mbps "$install")"
printf '%-56s %8s\n' "  peak RSS of the install, MB" "$(printf '%s\n' "${rss[@]}" | median)"
printf '%-56s %8s\n' "  progress messages per second" "$(printf '%s\n' "${rates[@]}" | median)"
printf '%-56s %8s %8s\n' "  baseline: curl -o" "$curl_t" "$(mbps "$curl_t")"
printf '%-56s %8s %8s\n' "  baseline: minisign -V" "$verify" "$(mbps "$verify")"
printf '%-56s %8s %8s\n' "  baseline: unzip" "$unzip_t" "$(mbps "$unzip_t")"
