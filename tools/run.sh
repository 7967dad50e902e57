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
  # The main window, once it is shown and its picture drawn (many colours in it), or what
  # the screen holds at the deadline.
  shot="$root/build/screenshots/run.png"
  mkdir -p "$(dirname "$shot")"
  deadline=$((SECONDS + 90))
  window= colours=0
  while :; do
    kill -0 "$editor" 2>/dev/null || { echo "run: the editor ended before its main window showed" >&2; exit 1; }
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --name '^霁川修改器$' 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
      import -window root "$shot"
      geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || true)
      eval "$geometry"
      colours=$(convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -unique-colors -format '%w' info: 2>/dev/null || echo 0)
      [ "$colours" -gt 200 ] && break
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      import -window root "$shot"
      echo "run: no drawn main window within 90 s (window: ${window:-none}, colours in it: $colours); the screen is in $shot" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "run: screenshot of the main window written to $shot"
  echo "run: the editor keeps running on $DISPLAY; press Ctrl+C to stop it"
fi
set +e
wait "$editor"
code=$?
echo "run: the editor ended with exit code $code"
