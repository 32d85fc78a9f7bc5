#!/usr/bin/env bash
# make-demo-disc.sh BUILD_DIR DISC_DIR: writes the demo learning disc as a folder laid
# out like the Video CD (Ext/, MPEGAV/), using the project's own tools from BUILD_DIR.
set -euo pipefail
build=$1 disc=$2
rm -rf "$disc"
mkdir -p "$disc/Ext" "$disc/MPEGAV"
# The marker the player looks for is the grammar of part 1.
: > "$disc/Ext/cap01.grm"
