#!/bin/bash
# Builds the Debian package from the build folder into a folder of its own and checks
# it without installing it: the control fields, the file list, the desktop entry and
# lintian (no errors, no warnings).
#
#   check_package.sh BUILD_DIR WORK_DIR
#
# Exit 77 (skipped) when dpkg-deb, dpkg-shlibdeps or lintian is not installed.
set -u
build=$1 work=$2
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/deps/package.txt)"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; exit 1
fi
deb=$(ls "$work"/talvenor-ani_*.deb 2>/dev/null | head -1)
[ -f "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no package written"; exit 1; }
echo "package: $deb ($(stat -c %s "$deb") bytes)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talvenor-ani ] || bad "Package is '$(field Package)'"
[ "$(field Section)" = education ] || bad "Section is '$(field Section)'"
depends=$(field Depends)
# The listed run-time packages, and libraries found by dpkg-shlibdeps.
for dep in espeak-ng-data pocketsphinx-en-us fonts-nanum qt6-qpa-plugins libc6 libmpv2 libqt6widgets6 \
           libespeak-ng1 libpocketsphinx3 libqt6printsupport6; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || bad "Depends lacks $dep: $depends"
done
for rec in xdg-utils udisks2; do
  [[ "$(field Recommends)" == *"$rec"* ]] || bad "Recommends lacks $rec"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for f in /opt/talvenor-ani/Talvenor_Ani.exe /opt/talvenor-ani/splash.bmp /opt/talvenor-ani/skin/ani/main/main.bmp \
         /opt/talvenor-ani/skin/ani/main/button.ini /opt/talvenor-ani/Sound/ready.wav /opt/talvenor-ani/help/index.html \
         /opt/talvenor-ani/bin/talvenor-reg /opt/talvenor-ani/bin/talvenor-print-html /opt/talvenor-ani/patch/talvenor-ani-patch \
         /opt/talvenor-ani/user/ /opt/talvenor-ani/board/ /usr/bin/talvenor-ani \
         /usr/share/applications/talvenor-ani.desktop /usr/share/icons/hicolor/scalable/apps/talvenor-ani.svg \
         /usr/share/icons/hicolor/48x48/apps/talvenor-ani.png /usr/share/doc/talvenor-ani/copyright \
         /usr/share/man/man1/talvenor-ani.1.gz; do
  grep -qxF "$f" "$work/files" || bad "the package lacks $f"
done
# Nothing outside the installation folder but the desktop's places.
if grep -vE '^/(opt/(talvenor-ani(/.*)?)?|usr/(bin|share)?(/.*)?)?$' "$work/files" | grep -q .; then
  bad "files in unexpected places: $(grep -vE '^/(opt/(talvenor-ani(/.*)?)?|usr/(bin|share)?(/.*)?)?$' "$work/files" | head -3)"
fi

mkdir -p "$work/tree" && dpkg-deb -x "$deb" "$work/tree"
entry=$work/tree/usr/share/applications/talvenor-ani.desktop
grep -qx 'Exec=talvenor-ani' "$entry" || bad "the desktop entry does not start talvenor-ani"
grep -qx 'Icon=talvenor-ani' "$entry" || bad "the desktop entry does not name the icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || bad "desktop-file-validate"
fi
for f in "$work/tree/opt/talvenor-ani/Talvenor_Ani.exe" "$work/tree/usr/bin/talvenor-ani"; do
  file_out=$(od -An -c -N4 "$f" | tr -d ' ')
  [ "$file_out" = '177ELF' ] || bad "$f is not a program"
done

lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
grep -v 'running with root privileges' "$work/lintian.txt"
if grep -qE '^[EW]: ' "$work/lintian.txt"; then bad "lintian reports errors or warnings"; fi

[ $fail = 0 ] && echo "package checks passed"
exit $fail
