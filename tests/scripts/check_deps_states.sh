#!/usr/bin/env bash
# check_deps_states.sh SOURCE BUILD WORK
# Runs scripts/check-deps.sh on BUILD with a dpkg-query in front of the real one that
# reports every installed package as "it" or "iW" (triggers pending or awaited) in
# turn: the check must still find everything installed.
set -euo pipefail
source=$1 build=$2 work=$3
real=$(command -v dpkg-query) || { echo "skipped: no dpkg-query"; exit 77; }
rm -rf "$work"
mkdir -p "$work/bin"
cat > "$work/bin/dpkg-query" <<FAKE
#!/bin/sh
"$real" "\$@" | awk -F '\t' 'BEGIN { OFS = "\t" } \$2 ~ /^ii/ { n++; sub(/^ii/, n % 2 ? "it" : "iW", \$2) } { print }'
FAKE
chmod +x "$work/bin/dpkg-query"
# The fake must have changed something, or the test shows nothing.
states=$(PATH="$work/bin:$PATH" dpkg-query -W -f '${Package}\t${db:Status-Abbrev}\n' | cut -f2 | sort -u)
case $states in *iW*) ;; *) echo "the fake dpkg-query changed nothing"; exit 1 ;; esac
PATH="$work/bin:$PATH" bash "$source/scripts/check-deps.sh" "$build"
