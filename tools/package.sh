#!/usr/bin/env bash
# Builds the release zip: the editor and the command-line tool for x64 and x86 Windows, a
# README in Chinese and English, and their SHA-256 sums. Usage: tools/package.sh [OUTPUT_DIR]
# (default build/release); prints the zip's path last.
# The same commit gives the same zip, byte for byte, in any checkout at any time: every
# time in it is the commit's (SOURCE_DATE_EPOCH), and the programs carry no link time and
# no path of the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/release}" && cd "${1:-$root/build/release}" && pwd)
cd "$root"
"$root/tools/setup.sh"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target jichuan jichuan-save
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/win64/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in build/win64" >&2; exit 1; }

name="jichuan-$version"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/x64" "$stage/$name/x86"
cp build/win64/ui/jichuan.exe build/win64/cli/jichuan-save.exe "$stage/$name/x64/"
cp build/win32/ui/jichuan.exe build/win32/cli/jichuan-save.exe "$stage/$name/x86/"
# Notepad on Windows 7 needs the byte-order mark to read UTF-8, and CR LF line ends.
{ printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$version/" -e 's/$/\r/' resources/release/README.txt; } \
  >"$stage/$name/README.txt"
(cd "$stage/$name" && sha256sum x64/jichuan.exe x64/jichuan-save.exe x86/jichuan.exe x86/jichuan-save.exe \
  README.txt >SHA256SUMS.txt)

zip="$out/$name.zip"
rm -f "$zip"
python3 - "$stage" "$name" "$zip" <<'PYTHON'
import os, sys, time, zipfile
stage, name, target = sys.argv[1:4]
# Zip times are DOS times, from 1980 on, without a zone: the commit's in UTC.
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
entries = []
for folder, folders, files in os.walk(os.path.join(stage, name)):
    relative = os.path.relpath(folder, stage)
    entries.append((relative + "/", None))
    entries += [(relative + "/" + file, os.path.join(folder, file)) for file in files]
with zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as archive:
    for entry, source in sorted(entries):
        info = zipfile.ZipInfo(entry, stamp)
        info.create_system = 3  # Unix, whose modes follow
        info.external_attr = ((0o40755 << 16) | 0x10) if source is None else (0o100644 << 16)
        archive.writestr(info, b"" if source is None else open(source, "rb").read())
PYTHON
echo "package: $zip"
