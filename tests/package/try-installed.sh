#!/bin/bash
# By hand, after installing the package system-wide (never in CI): starts the player the
# way the desktop menu does, as USER with a fresh home, under a private Xvfb with null
# sound, on the learning disc DISC_FOLDER mapped as drive E:, and waits for the main
# menu in the player's trace.
#
#   tests/package/try-installed.sh USER DISC_FOLDER [SECONDS]
#
# Exit 0 when the main menu was shown; the trace, message boxes and the player's output
# are printed.
set -u
user=$1 disc=$2 seconds=${3:-30}
desktop=/usr/share/applications/talvenor-ani.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -n "$exec_line" ] || { echo "no Exec line in $desktop"; exit 1; }
home=$(getent passwd "$user" | cut -d: -f6)
[ -d "$home" ] || { echo "user $user has no home folder"; exit 1; }
uid=$(id -u "$user")
work=$(mktemp -d /tmp/tv-try-XXXXXX)
chmod 755 "$work"
run=$work/run
mkdir -m 700 "$run" && chown "$user" "$run"
touch "$work/trace" "$work/msgbox" && chown "$user" "$work/trace" "$work/msgbox"

as_user() {
  runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$run" \
    TALVENOR_MOUNT_TABLE=/dev/null TALVENOR_AUDIO_OUTPUT=null TALVENOR_SPEECH_INPUT=null \
    TALVENOR_SPEECH_OUTPUT=null "$@"
}

as_user /opt/talvenor-ani/bin/talvenor-reg set HKCU 'Software\Vantrel\Talvenor_Ani\Drives' E --string "$disc"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")

# The Exec line, split as the desktop does (it has no field codes or quoting).
as_user env DISPLAY="$display" QT_QPA_PLATFORM=xcb TALVENOR_TRACE="$work/trace" \
  TALVENOR_MSGBOX_LOG="$work/msgbox" TALVENOR_MSGBOX_ANSWERS=Yes $exec_line >"$work/player.log" 2>&1 &
player=$!
status=1
for _ in $(seq $((seconds * 10))); do
  if grep -q '"event":"screen","from":0,"to":10' "$work/trace" 2>/dev/null ||
     grep -q '"from": *0, *"to": *10' "$work/trace" 2>/dev/null; then status=0; break; fi
  kill -0 $player 2>/dev/null || break
  sleep 0.1
done
kill $player 2>/dev/null; wait $player 2>/dev/null
kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null
echo "--- trace"; head -20 "$work/trace"
echo "--- message boxes"; cat "$work/msgbox"
echo "--- player output"; cat "$work/player.log"
echo "--- registry"; as_user /opt/talvenor-ani/bin/talvenor-reg list HKCU 'Software\Vantrel\Talvenor_Ani'
echo "--- $home/.local/share/talvenor-ani"; ls -la "$home/.local/share/talvenor-ani" 2>&1
[ $status = 0 ] && echo "main menu reached" || echo "main menu NOT reached"
rm -rf "$work"
exit $status
