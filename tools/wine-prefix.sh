#!/usr/bin/env bash
# Creates the private Wine prefix once: a 1024 x 768 virtual desktop, so that captions,
# activation and focus behave as on Windows, and the CJK font linked behind the UI fonts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh"
# The stamp names the version of these settings: a prefix made by an older version is made anew.
stamp="$WINEPREFIX/.jichuan-ready-4"
[ -f "$stamp" ] && exit 0
echo "setup: creating the Wine prefix in $WINEPREFIX"
rm -rf "$WINEPREFIX"; mkdir -p "$WINEPREFIX"
wine wineboot -i >/dev/null 2>&1 || true
wineserver -w
# Wine draws its frame's caption buttons with its own Marlett font. Debian's Wine looks for its
# fonts under a path it cannot resolve ("<data>\../fonts"), so the font goes into the prefix.
marlett=$(dpkg -L fonts-wine 2>/dev/null | grep -i '/marlett\.ttf$' | head -n 1 || true)
[ -f "$marlett" ] || { echo "setup: fonts-wine has no marlett.ttf; the window frames would lack their glyphs" >&2; exit 1; }
cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/"
reg() { wine reg add "$@" /f >/dev/null 2>&1; }
reg 'HKCU\Software\Wine\Explorer' /v Desktop /d Default
reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' SimSun 'Segoe UI'; do
  reg "$link" /v "$face" /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei'
done
# Faces the windows ask for that a Linux machine lacks map onto the CJK font. The names
# are Chinese, so they go through a UTF-16 registry file rather than the command line,
# whose conversion depends on the locale.
substitutes="$WINEPREFIX/font-substitutes.reg"
python3 - "$substitutes" <<'PY'
import sys
faces = ["SimSun", "宋体", "华文楷体", "STKaiti", "KaiTi", "楷体"]
lines = ["Windows Registry Editor Version 5.00", "",
         r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]"]
lines += ['"%s"="WenQuanYi Zen Hei"' % face for face in faces]
with open(sys.argv[1], "w", encoding="utf-16") as out:
    out.write("\r\n".join(lines) + "\r\n")
PY
wine regedit /S "$(winepath -w "$substitutes" 2>/dev/null)" >/dev/null 2>&1
wineserver -w
touch "$stamp"
