#!/usr/bin/env bash
# Creates the private Wine prefix once: a 1024 x 768 virtual desktop, so that captions,
# activation and focus behave as on Windows, and the CJK font linked behind the UI fonts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh"
stamp="$WINEPREFIX/.jichuan-ready"
[ -f "$stamp" ] && exit 0
echo "setup: creating the Wine prefix in $WINEPREFIX"
rm -rf "$WINEPREFIX"; mkdir -p "$WINEPREFIX"
wine wineboot -i >/dev/null 2>&1 || true
wineserver -w
reg() { wine reg add "$@" /f >/dev/null 2>&1; }
reg 'HKCU\Software\Wine\Explorer' /v Desktop /d Default
reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' SimSun 'Segoe UI'; do
  reg "$link" /v "$face" /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei'
done
reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v SimSun /d 'WenQuanYi Zen Hei'
reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v '宋体' /d 'WenQuanYi Zen Hei'
wineserver -w
touch "$stamp"
