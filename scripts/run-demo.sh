#!/usr/bin/env bash
# run-demo.sh [--two-part]: builds the player, installs it into build/demo/install,
# makes the demo learning disc in build/demo/disc (with --two-part: the disc whose film
# has two parts, in build/demo/disc2), points a private registry store at the
# installation and maps that disc as drive E:, then starts the player. The learners'
# folder (install/user) survives the reinstall. Nothing outside build/demo is touched.
set -euo pipefail
disc_name=disc
disc_flags=()
case "${1:-}" in
  "") ;;
  --two-part) disc_name=disc2; disc_flags=(--two-part) ;;
  *) echo "usage: run-demo.sh [--two-part]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)
demo=$root/build/demo
disc=$demo/$disc_name

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
# A fresh installation each time, but the learners' folder (user list and scores) is
# kept from one run to the next.
kept=$demo/user.kept
rm -rf "$kept"
if [ -d "$demo/install/user" ]; then mv "$demo/install/user" "$kept"; fi
rm -rf "$demo/install"
cmake --install build --prefix "$demo/install" > /dev/null
if [ -d "$kept" ]; then
  rm -rf "$demo/install/user"
  mv "$kept" "$demo/install/user"
fi
bash tools/demo/make-demo-disc.sh "$root/build" "$disc" "${disc_flags[@]}"

export TALVENOR_REGISTRY_DIR=$demo/registry
reg=$demo/install/bin/talvenor-reg
"$reg" set HKCU 'Software\Vantrel\Talvenor_Ani' 'Program Path' --string "$demo/install"
"$reg" set HKCU 'Software\Vantrel\Talvenor_Ani\Drives' E --string "$disc"
# The page header and footer that printing blanks and restores (docs/print.md).
"$reg" set HKCU 'Software\Microsoft\Internet Explorer\PageSetup' header --string '&w&bPage &p of &P'
"$reg" set HKCU 'Software\Microsoft\Internet Explorer\PageSetup' footer --string '&u&b&d'
echo "demo: installation $demo/install, disc $disc as E:, registry $TALVENOR_REGISTRY_DIR"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display; the player needs a desktop session. Without one, try:" >&2
  echo "  xvfb-run -s '-screen 0 1280x1024x24' scripts/run-demo.sh" >&2
  exit 2
fi
# Without a sound server or a sound card the speech engine cannot start; the demo then
# runs silent on the null devices rather than stopping at the missing-device message.
if ! pactl info > /dev/null 2>&1 && ! ls /dev/snd/pcm* > /dev/null 2>&1; then
  echo "demo: no sound server or sound card found; running without sound"
  export TALVENOR_SPEECH_INPUT=null TALVENOR_SPEECH_OUTPUT=null TALVENOR_AUDIO_OUTPUT=null
fi
exec "$demo/install/Talvenor_Ani.exe"
