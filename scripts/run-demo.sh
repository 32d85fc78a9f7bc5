#!/usr/bin/env bash
# Builds the player, installs it into build/demo/install, makes the demo learning disc
# in build/demo/disc, points a private registry store at both (drive E:) and starts
# the player. Nothing outside build/demo is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
demo=$root/build/demo

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
rm -rf "$demo/install"
cmake --install build --prefix "$demo/install" > /dev/null
bash tools/demo/make-demo-disc.sh "$root/build" "$demo/disc"

export TALVENOR_REGISTRY_DIR=$demo/registry
reg=$demo/install/bin/talvenor-reg
"$reg" set HKCU 'Software\Vantrel\Talvenor_Ani' 'Program Path' --string "$demo/install"
"$reg" set HKCU 'Software\Vantrel\Talvenor_Ani\Drives' E --string "$demo/disc"
echo "demo: installation $demo/install, disc $demo/disc as E:, registry $TALVENOR_REGISTRY_DIR"
exec "$demo/install/Talvenor_Ani.exe"
