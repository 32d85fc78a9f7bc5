#!/usr/bin/env bash
# make-demo-film.sh OUT.dat [SECONDS]: a small demo film as a Video CD holds it: an
# ffmpeg test pattern with a tone, encoded for a Video CD (MPEG-1, 352x240, 29.97 frames
# per second, MPEG audio layer 2 at 44.1 kHz, 2324-byte packs), wrapped into a RIFF/CDXA
# track by talvenor-vcd. The tool is taken from $TALVENOR_VCD, else from
# $TALVENOR_BUILD_DIR/tools/playback, else from PATH.
set -euo pipefail
out=${1:?usage: make-demo-film.sh OUT.dat [SECONDS]}
seconds=${2:-30}
vcdtool=${TALVENOR_VCD:-}
if [[ -z $vcdtool && -n ${TALVENOR_BUILD_DIR:-} && -x $TALVENOR_BUILD_DIR/tools/playback/talvenor-vcd ]]; then
  vcdtool=$TALVENOR_BUILD_DIR/tools/playback/talvenor-vcd
fi
vcdtool=${vcdtool:-talvenor-vcd}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -loglevel error -y \
  -f lavfi -i "testsrc=size=352x240:rate=30000/1001:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
  -target ntsc-vcd -t "$seconds" "$tmp/film.mpg"
"$vcdtool" "$tmp/film.mpg" "$out"
