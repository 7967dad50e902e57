#!/usr/bin/env bash
# Builds everything (Linux core natively and at 32 bits, Windows x86_64 and i686) and runs
# every test: the native tests with sanitizers, the 32-bit core's under the user-mode
# emulator, then the Windows tests under Wine on a virtual display of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/setup.sh"

for preset in native linux32 win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

echo "== tests: native"
ctest --preset native

# Two at a time: each test program keeps its files in a folder of its own.
echo "== tests: the portable core at 32 bits, under the user-mode emulator"
ctest --preset linux32 -j2

echo "== tests: Windows x86_64 under Wine"
. "$root/tools/wine-env.sh"
start_virtual_display
stop() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
export JICHUAN_TEST_DISPLAY="$DISPLAY"
start_wine_desktop
ctest --preset win64
