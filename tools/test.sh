#!/usr/bin/env bash
# Builds everything (Linux core, Windows x86_64 and i686) and runs every test: the native
# tests with sanitizers, then the Windows tests under Wine on a virtual display of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/setup.sh"

for preset in native win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

echo "== tests: native"
ctest --preset native

echo "== tests: Windows x86_64 under Wine"
. "$root/tools/wine-env.sh"
display_pipe=$(mktemp -u)
mkfifo "$display_pipe"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_pipe" >/dev/null 2>&1 &
xvfb=$!
read -r display_number <"$display_pipe"
rm -f "$display_pipe"
stop() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
export DISPLAY=":$display_number" JICHUAN_TEST_DISPLAY=":$display_number"
wineserver -k 2>/dev/null || true
wineserver -p
wine cmd /c exit >/dev/null 2>&1  # the server and the desktop come up alone, before the tests
ctest --preset win64
