#!/bin/bash
# The Debian package's life on a machine, without touching the machine's own packages:
# its Depends must be installable here (apt-get --simulate); then, in a dpkg database and
# root folder of the test's own, it is installed, started from its desktop entry's Exec
# line by a learner who is not root, removed, installed again, started again and purged.
# The starts run in a private mount namespace in which the test's root folder's /opt is
# the machine's /opt, so the launcher finds the installation where the package put it.
#
#   install_cycle.sh BUILD_DIR WORK_DIR SOURCE_DIR
#
# Exit 77 (skipped) when not run as root (the mount namespace and the learner's
# identity need it) or a tool is missing.
set -u
build=$1 work=$2 source=$3
[ "$(id -u)" = 0 ] || { echo "needs root for a private mount namespace"; exit 77; }
for tool in cpack dpkg dpkg-deb apt-get unshare setpriv Xvfb; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && chmod 755 "$work"
build=$(realpath "$build") work=$(realpath "$work") source=$(realpath "$source")
# What the learner must reach (the installed tree, the disc, their home, the trace) goes
# into a folder of its own in /tmp: the build folder's parents may be closed to others.
shared=$(mktemp -d /tmp/tv-install-cycle-XXXXXX) && chmod 755 "$shared" ||
  { echo "FAIL: no folder of the test's own in /tmp"; exit 1; }
fail=0
bad() { echo "FAIL: $*"; fail=1; }
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$shared"
}
trap cleanup EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; exit 1
fi
deb=$(ls "$work"/deb/talvenor-ani_*.deb 2>/dev/null | head -1)
[ -f "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no package written"; exit 1; }
echo "package: $deb"

# Every package it depends on exists here and can be installed beside what is installed.
if ! apt-get --simulate --no-install-recommends install "$deb" >"$work/apt.log" 2>&1 ||
   ! grep -q '^Inst talvenor-ani\|^Conf talvenor-ani\|talvenor-ani is already the newest' "$work/apt.log"; then
  cat "$work/apt.log"; bad "apt-get cannot install the package's dependencies"
fi

root=$shared/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" && touch "$admin/status" "$admin/available"
# The private database knows none of the libraries; whether they resolve is apt's check above.
pkg() { PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg --root="$root" --force-depends "$@" >>"$work/dpkg.log" 2>&1; }
state() { dpkg --root="$root" -s talvenor-ani 2>/dev/null | sed -n 's/^Status: //p'; }

bash "$source/tools/demo/make-demo-disc.sh" "$build" "$shared/disc" >"$work/disc.log" 2>&1 ||
  { cat "$work/disc.log"; echo "FAIL: the demo disc"; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
display=:$(cat "$work/display")

home=$shared/home run=$shared/run
mkdir -p "$home" "$run" && chmod 700 "$home" "$run" && chown nobody:nogroup "$home" "$run"

# As the learner (nobody, a fresh home, null sound and no mounted discs), inside a mount
# namespace whose /opt is the test root's. With learner_exec=1 the calling (sub)shell
# becomes the learner's process, so its pid is the player's.
learner_exec=0
as_learner() {
  local run_it=
  [ $learner_exec = 1 ] && run_it=exec
  $run_it unshare --mount --propagation private -- sh -c 'mount --bind "$0/opt" /opt && exec "$@"' "$root" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
    env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$run" \
    TALVENOR_MOUNT_TABLE=/dev/null TALVENOR_AUDIO_OUTPUT=null TALVENOR_SPEECH_INPUT=null \
    TALVENOR_SPEECH_OUTPUT=null "$@"
}

# Starts the player from the desktop entry and waits for the main menu in its trace.
start_from_menu() {
  local round=$1 trace=$shared/trace-$1 log=$work/player-$1.log
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/talvenor-ani.desktop")
  [ -n "$exec_line" ] || { bad "$round: no Exec line in the desktop entry"; return; }
  touch "$trace" "$shared/msgbox-$round" && chown nobody "$trace" "$shared/msgbox-$round"
  (learner_exec=1 as_learner env DISPLAY="$display" QT_QPA_PLATFORM=xcb TALVENOR_TRACE="$trace" \
    TALVENOR_MSGBOX_LOG="$shared/msgbox-$round" TALVENOR_MSGBOX_ANSWERS=Yes $exec_line >"$log" 2>&1) &
  local player=$! shown=0
  for _ in $(seq 300); do
    if grep -qE '"event": *"screen", *"from": *0, *"to": *10' "$trace" 2>/dev/null; then shown=1; break; fi
    kill -0 $player 2>/dev/null || break
    sleep 0.1
  done
  kill $player 2>/dev/null; wait $player 2>/dev/null
  if [ $shown = 0 ]; then
    echo "--- $round: trace"; head -20 "$trace"; echo "--- message boxes"; cat "$shared/msgbox-$round"
    echo "--- player output"; cat "$log"
    bad "$round: the main menu was not shown"
  else
    echo "$round: main menu shown"
  fi
}

check_installed() {
  local round=$1
  [ "$(state)" = "install ok installed" ] || bad "$round: dpkg says '$(state)'"
  local missing
  missing=$(dpkg --root="$root" -L talvenor-ani | while read -r f; do [ -e "$root$f" ] || echo "$f"; done | head -3)
  [ -z "$missing" ] || bad "$round: listed but not installed: $missing"
  [ -x "$root/opt/talvenor-ani/Talvenor_Ani.exe" ] || bad "$round: no player in /opt/talvenor-ani"
}

check_removed() {
  local round=$1
  case "$(state)" in "" | "deinstall ok config-files" | "purge ok not-installed") ;; *) bad "$round: dpkg says '$(state)'" ;; esac
  local left
  left=$(cd "$root" && find opt usr -mindepth 1 ! -type d 2>/dev/null | head -3)
  [ -z "$left" ] || bad "$round: files left behind: $left"
  [ ! -e "$root/opt/talvenor-ani" ] || bad "$round: /opt/talvenor-ani is still there"
}

# The learner's disc is the demo folder, as drive E:.
reg() { as_learner /opt/talvenor-ani/bin/talvenor-reg "$@"; }

pkg -i "$deb" || bad "first install failed: $(tail -3 "$work/dpkg.log")"
check_installed "first install"
reg set HKCU 'Software\Vantrel\Talvenor_Ani\Drives' E --string "$shared/disc" || bad "cannot map drive E:"
start_from_menu first
program=$(reg get HKCU 'Software\Vantrel\Talvenor_Ani' 'Program Path' 2>/dev/null)
skin=$(reg get HKCU 'Software\Vantrel\Talvenor_Ani' 'Skin Name' 2>/dev/null)
own=$home/.local/share/talvenor-ani
[ "$program" = "$own" ] || bad "Program Path is '$program', not the learner's own folder $own"
[ "$skin" = ani ] || bad "Skin Name is '$skin'"
[ -d "$own/user" ] && [ ! -L "$own/user" ] || bad "the learner has no user folder of their own"
[ -L "$own/skin" ] || bad "the learner's folder does not link the installation's skins"

pkg -r talvenor-ani || bad "remove failed: $(tail -3 "$work/dpkg.log")"
check_removed "after remove"

pkg -i "$deb" || bad "second install failed: $(tail -3 "$work/dpkg.log")"
check_installed "second install"
start_from_menu second
[ -d "$own/user" ] || bad "the learner's folder went away with the package"

pkg --purge talvenor-ani || bad "purge failed: $(tail -3 "$work/dpkg.log")"
check_removed "after purge"
[ "$(state)" = "" ] || [ "$(state)" = "purge ok not-installed" ] || bad "after purge dpkg says '$(state)'"

[ $fail = 0 ] && echo "install cycle passed"
exit $fail
