# Sourced: the project's private Wine prefix and quiet, offline Wine settings.
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX="$root/build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing may be downloaded, and the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${JICHUAN_DLL_OVERRIDES:+;$JICHUAN_DLL_OVERRIDES}"

# Starts an Xvfb of 1024 x 768 x 24 on a free display number; exports DISPLAY and sets
# `xvfb` to its process id.
start_virtual_display() {
  local display_pipe display_number
  display_pipe=$(mktemp -u)
  mkfifo "$display_pipe"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_pipe" >/dev/null 2>&1 &
  xvfb=$!
  read -r display_number <"$display_pipe"
  rm -f "$display_pipe"
  export DISPLAY=":$display_number"
}

# A fresh Wine server and desktop on $DISPLAY, brought up alone: two Wine processes that
# start the server at the same moment can hang each other.
start_wine_desktop() {
  wineserver -k 2>/dev/null || true
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1
}
