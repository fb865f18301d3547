#!/usr/bin/env bash
# The native folders' one-way rule: each folder under src/ may include only itself and the folders listed for it,
# and only shell/ and system/ may include GTK, WebKit or libsecret. Prints every include that breaks it.
set -uo pipefail
src=${1:?usage: check-includes.sh <src folder>}
declare -A allowed=(
  [text]="text"
  [mirror]="mirror text"
  [commands]="commands text"
  [updates]="updates"
  [system]="system commands text"
  [core]="core commands updates mirror text"
  [shell]="shell core system commands updates mirror text"
)
declare -A system_headers=([system]=1 [shell]=1)
failed=0
for folder in "${!allowed[@]}"; do
  [ -d "$src/$folder" ] || { echo "missing folder $src/$folder"; failed=1; continue; }
  while IFS=: read -r file line include; do
    target=$(sed -E 's/#include "([a-z_]+)\/.*/\1/' <<<"$include")
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$file:$line: $folder/ may not include $target/"
      failed=1
    fi
  done < <(grep -rnE '^#include "[a-z_]+/' "$src/$folder" --include='*.cpp' --include='*.h')
  if [ -z "${system_headers[$folder]:-}" ]; then
    while IFS= read -r hit; do
      echo "$hit: $folder/ may not include GTK, WebKit or libsecret"
      failed=1
    done < <(grep -rnE '^#include <(gtk|gdk|webkit2|libsecret|libsoup)/' "$src/$folder" \
               --include='*.cpp' --include='*.h')
  fi
done
exit $failed
