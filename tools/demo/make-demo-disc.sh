#!/usr/bin/env bash
# make-demo-disc.sh BUILD_DIR DISC_DIR: writes the demo learning disc as a folder laid
# out like the Video CD (Ext/, MPEGAV/), using the project's own tools from BUILD_DIR:
# the caption file from resources/demo/captions01.json, the speech grammar made from it, and
# the film (espeak-ng voices over a small animated scene) as a Video CD track.
set -euo pipefail
build=$(cd "$1" && pwd)
disc=$2
here=$(cd "$(dirname "$0")" && pwd)
source=$here/../../resources/demo/captions01.json

c42=$build/tools/captions/talvenor-c42
grammar=$build/tools/speech/talvenor-grammar
vcd=$build/tools/playback/talvenor-vcd
for tool in "$c42" "$grammar" "$vcd"; do
  [ -x "$tool" ] || { echo "make-demo-disc: $tool is missing; build the project first" >&2; exit 1; }
done

rm -rf "$disc"
mkdir -p "$disc/Ext" "$disc/MPEGAV"
"$c42" build "$source" -o "$disc/Ext/capt01.c42"
# The grammar of part 1 is also the marker the player looks for.
"$grammar" build "$disc/Ext/capt01.c42" -o "$disc/Ext/cap01.grm"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/make_demo_film.py" "$source" "$tmp/film.mpg"
"$vcd" "$tmp/film.mpg" "$disc/MPEGAV/MUSIC01.dat"
echo "make-demo-disc: $disc"
