#!/usr/bin/env bash
# make-demo-disc.sh BUILD_DIR DISC_DIR [--two-part]: writes the demo learning disc as a
# folder laid out like the Video CD (Ext/, MPEGAV/), using the project's own tools from
# BUILD_DIR: for each part n the caption file Ext/capt0n.c42 from
# resources/demo/captions0n.json, the speech grammar Ext/cap0n.grm made from it, and the
# film MPEGAV/MUSIC0n.dat (espeak-ng voices over a small animated scene) as a Video CD
# track. Without --two-part the disc holds part 1 only; with it, parts 1 and 2 of the
# film, whose films are made side by side.
set -euo pipefail
usage() { echo "usage: make-demo-disc.sh BUILD_DIR DISC_DIR [--two-part]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] || usage
parts=(1)
if [ $# -eq 3 ]; then
  [ "$3" = --two-part ] || usage
  parts=(1 2)
fi
build=$(cd "$1" && pwd)
disc=$2
here=$(cd "$(dirname "$0")" && pwd)
resources=$here/../../resources/demo

c42=$build/tools/captions/talvenor-c42
grammar=$build/tools/speech/talvenor-grammar
vcd=$build/tools/playback/talvenor-vcd
for tool in "$c42" "$grammar" "$vcd"; do
  [ -x "$tool" ] || { echo "make-demo-disc: $tool is missing; build the project first" >&2; exit 1; }
done

rm -rf "$disc"
mkdir -p "$disc/Ext" "$disc/MPEGAV"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The films take the time; each part's film is made in the background while the
# caption files and grammars are written.
pids=()
for n in "${parts[@]}"; do
  python3 "$here/make_demo_film.py" "$resources/captions0$n.json" "$tmp/film0$n.mpg" &
  pids+=($!)
done
for n in "${parts[@]}"; do
  "$c42" build "$resources/captions0$n.json" -o "$disc/Ext/capt0$n.c42"
  # The grammar of part 1 is also the marker the player looks for.
  "$grammar" build "$disc/Ext/capt0$n.c42" -o "$disc/Ext/cap0$n.grm"
done
for i in "${!parts[@]}"; do
  wait "${pids[$i]}" || { echo "make-demo-disc: the film of part ${parts[$i]} failed" >&2; exit 1; }
done
for n in "${parts[@]}"; do
  "$vcd" "$tmp/film0$n.mpg" "$disc/MPEGAV/MUSIC0$n.dat"
done
echo "make-demo-disc: $disc"
