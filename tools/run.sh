#!/usr/bin/env bash
# Builds the editor for Windows x86_64 and starts it under Wine, in a 1024 x 768 desktop.
# Without a display it starts a virtual one, writes a screenshot and says where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/setup.sh"
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target jichuan
. "$root/tools/wine-env.sh"

xvfb=
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display
  echo "run: no display; the editor runs on the virtual display $DISPLAY"
fi
stop() {
  [ -n "$xvfb" ] && { wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; }
  return 0
}
trap stop EXIT
trap "exit 130" INT TERM

start_wine_desktop
wine "$root/build/win64/ui/jichuan.exe" &
editor=$!
if [ -n "$xvfb" ]; then
  sleep 8
  shot="$root/build/screenshots/run.png"
  mkdir -p "$(dirname "$shot")"
  import -window root "$shot"
  echo "run: screenshot of the screen written to $shot"
  echo "run: the editor keeps running on $DISPLAY; press Ctrl+C to stop it"
fi
set +e
wait "$editor"
code=$?
echo "run: the editor ended with exit code $code"
